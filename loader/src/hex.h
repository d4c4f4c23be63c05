// Hexadecimal spelling of addresses and sizes in the loader's messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace thrice::detail {

// "0x00000ff0": at least eight digits, so that addresses line up; a 64-bit
// value (an end address past 4 GiB) simply gets more.
inline std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}

// "0x60": as many digits as the value needs, for sizes.
inline std::string hex_size(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace thrice::detail
