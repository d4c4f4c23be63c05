// The arithmetic behind format_decimal10, without a single division: the
// R3000 spends 35 cycles on a DIVU and 12 on a MULTU, and each step below is
// one MULTU. Every result equals that of the division it replaces, for every
// input the comment allows; a host test checks each one over its whole range.
#pragma once

#include <stdint.h>

namespace thrice {

// value / 100000 for every 32-bit value. value / 100000 is
// (value / 32) / 3125, and for x below 2^27, x / 3125 is x * M / 2^39 with
// M = ceil(2^39 / 3125) = 175921861: the excess of M * 3125 over 2^39 is
// 1737, below 2^(39 - 27), so the product never reaches the next quotient.
inline constexpr uint32_t divide_by_100000(uint32_t value) {
  return static_cast<uint32_t>((uint64_t{value >> 5} * 175921861u) >> 39);
}

// The five decimal digits of part, below 100000, as characters into out[0]
// to out[4]. part * ceil(2^32 / 10^4) is part / 10^4 in 32.32 fixed point:
// the high word is the first digit, and each multiplication of the fraction
// by 10 moves the next digit into the high word. The rounding up of the
// scale adds less than part / 2^2 to the fraction and grows tenfold per
// digit, which always stays below the gap of 10^(digits left) / 10^5 * 2^32
// that separates the fraction from the next digit.
inline void write_five_digits(char* out, uint32_t part) {
  // Left to itself, the compiler spells the multiplication of a 64-bit
  // product by 10 as fourteen shifts, adds and compares; the empty asm hides
  // the constant, so each digit is one MULTU.
  uint32_t ten = 10;
  asm("" : "+r"(ten));
  uint64_t product = uint64_t{part} * 429497u;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    out[i] = static_cast<char>('0' + static_cast<uint32_t>(product >> 32));
    product = uint64_t{static_cast<uint32_t>(product)} * ten;
  }
}

}  // namespace thrice
