// The arithmetic behind format_decimal10, without a single division: the
// R3000 spends 35 cycles on a DIVU and 12 on a MULTU, and each step below is
// one MULTU. Every result equals that of the division it replaces, for every
// input the comment allows; a host test checks each one over its whole range.
#pragma once

#include <stdint.h>

namespace thrice {

// value itself, hidden from the compiler's constant folding. Left to
// itself, the compiler spells the multiplication of a 64-bit product by 10
// as fourteen shifts, adds and compares; by a value it cannot see, the
// multiplication stays one MULTU.
inline uint32_t unfolded(uint32_t value) {
  asm("" : "+r"(value));
  return value;
}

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
// by 10 moves the next digit into the high word. Rounding the scale up adds
// less than 0.28 * part, so below 28,000, to the product; the excess grows
// tenfold per digit, to below 2.8 * 10^8 for the last one, and at digit j
// (0 to 4) the exact fraction lies at least 2^32 / 10^(4 - j), at least
// 429,496 and for the last digit 2^32, below the next digit: every excess
// stays more than fifteen times smaller than that gap.
inline void write_five_digits(char* out, uint32_t part) {
  const uint32_t ten = unfolded(10);
  uint64_t product = uint64_t{part} * 429497u;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    out[i] = static_cast<char>('0' + static_cast<uint32_t>(product >> 32));
    product = uint64_t{static_cast<uint32_t>(product)} * ten;
  }
}

}  // namespace thrice
