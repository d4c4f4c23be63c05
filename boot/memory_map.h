// Fixed addresses and values of the board the image runs on. boot/image.ld
// holds the same memory map as a table; boot/start.S repeats the values it
// needs as assembler constants.
#pragma once

#include <stdint.h>

namespace thrice {

// Write-only byte port that receives the banner and the number lines.
inline constexpr uint32_t MSG_PORT = 0x00000FF0;

// Write-only byte port that receives one EXCEPTION_MARK per exception; the
// highest byte address below 64 KiB.
inline constexpr uint32_t CONSOLE_PORT = 0x0000FFFF;

// Initial stack pointer; the stack grows downward from here.
inline constexpr uint32_t STACK_TOP = 0x0000FFF0;

// The character exception_entry writes to CONSOLE_PORT: ".".
inline constexpr uint8_t EXCEPTION_MARK = 0x2E;

}  // namespace thrice
