// The board's memory map: where RAM ends and where the two ports sit.
// Everything outside the bus refers to these names, never to the numbers.
#pragma once

#include <cstdint>

namespace thrice::board {

inline constexpr std::uint32_t kResetVector = 0x00000000;
inline constexpr std::uint32_t kExceptionVector = 0x0000003C;

// RAM runs from 0 up to, not including, STACK_TOP.
inline constexpr std::uint32_t kRamBase = 0x00000000;
inline constexpr std::uint32_t kRamEnd = 0x0000FFF0;
inline constexpr std::uint32_t kStackTop = 0x0000FFF0;

// Write-only byte ports. MSG_PORT sits inside the RAM range and takes that
// byte's place; CONSOLE_PORT is the last byte of the 64 KiB space.
inline constexpr std::uint32_t kMsgPort = 0x00000FF0;
inline constexpr std::uint32_t kConsolePort = 0x0000FFFF;

// The processor identification that coprocessor 0 register 15 reads.
inline constexpr std::uint32_t kPrid = 0x00000200;

}  // namespace thrice::board
