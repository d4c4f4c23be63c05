// Hexadecimal spelling, lower case unless asked, in the three forms the
// project prints: a fixed number of bare digits (traces, memory images,
// escapes), an address or word with at least eight digits ("0x00000ff0"),
// and a number with as few digits as it needs ("0x60").
#pragma once

#include <cstdint>
#include <string>

namespace thrice {

// The digit for the low four bits of `nibble`.
constexpr char hex_digit(unsigned nibble, bool upper = false) {
  return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[nibble & 0xF];
}

// The low `digits` digits of `value`, most significant first, no prefix.
inline void append_hex(std::string& out, std::uint64_t value, unsigned digits, bool upper = false) {
  for (unsigned d = digits; d-- > 0;) out += hex_digit(static_cast<unsigned>(value >> (4 * d)), upper);
}

// The number of digits `value` needs, at least `at_least`.
constexpr unsigned hex_digit_count(std::uint64_t value, unsigned at_least = 1) {
  unsigned digits = at_least;
  while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
  return digits;
}

// "0x00000ff0": at least eight digits, so that addresses and words line up;
// a value past 32 bits (an end address past 4 GiB) simply gets more.
inline std::string hex(std::uint64_t value) {
  std::string out = "0x";
  append_hex(out, value, hex_digit_count(value, 8));
  return out;
}

// "0x60": as many digits as the value needs, for sizes and immediates.
inline std::string hex_short(std::uint64_t value) {
  std::string out = "0x";
  append_hex(out, value, hex_digit_count(value));
  return out;
}

}  // namespace thrice
