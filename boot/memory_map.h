// Fixed addresses and values of the board the image runs on. Each value is
// written once, as a preprocessor constant, so that the assembly sources
// (boot/start.S, boot/msg_port.S) and the C++ sources read the same text;
// boot/image.ld holds the memory map as a table, and the board's own map
// (thrice/board.h) is asserted to agree where the image's layout rules are
// built (image_rules/image_rules.cpp).
#pragma once

#define MEMORY_MAP_MSG_PORT 0x00000FF0
#define MEMORY_MAP_CONSOLE_PORT 0x0000FFFF
#define MEMORY_MAP_STACK_TOP 0x0000FFF0
#define MEMORY_MAP_EXCEPTION_MARK 0x2E

#ifndef __ASSEMBLER__

#include <stdint.h>

namespace thrice {

// Write-only byte port that receives the banner and the number lines.
inline constexpr uint32_t MSG_PORT = MEMORY_MAP_MSG_PORT;

// Write-only byte port that receives one EXCEPTION_MARK per exception; the
// highest byte address below 64 KiB.
inline constexpr uint32_t CONSOLE_PORT = MEMORY_MAP_CONSOLE_PORT;

// Initial stack pointer; the stack grows downward from here.
inline constexpr uint32_t STACK_TOP = MEMORY_MAP_STACK_TOP;

// The character exception_entry writes to CONSOLE_PORT: ".".
inline constexpr uint8_t EXCEPTION_MARK = MEMORY_MAP_EXCEPTION_MARK;

}  // namespace thrice

#endif  // __ASSEMBLER__
