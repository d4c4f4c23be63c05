// The arithmetic behind format_decimal10, without a single division: the
// R3000 spends 35 cycles on a DIVU and 12 on a MULTU, and each step below is
// one MULTU. Every result equals that of the division it replaces, for every
// input the comment allows; a host test checks each one over its whole range.
// The digits go out two at a time, as halfwords from a table of the hundred
// digit pairs, so the ten digits take five stores.
#pragma once

#include <stdint.h>

namespace thrice {

// value itself, hidden from the compiler's constant folding. Left to
// itself, the compiler spells the multiplication by a constant as a run of
// shifts and adds; by a value it cannot see, the multiplication stays one
// MULTU.
inline uint32_t unfolded(uint32_t value) {
  asm("" : "+r"(value));
  return value;
}

// value / 100,000,000 for every 32-bit value. value / 10^8 is
// (value / 256) / 390625, and for x below 2^24, x / 390625 is x * M / 2^50
// with M = ceil(2^50 / 390625) = 2882303762: the excess of M * 390625 over
// 2^50 is 188626, below 2^(50 - 24), so the product never reaches the next
// quotient.
inline constexpr uint32_t divide_by_100000000(uint32_t value) {
  return static_cast<uint32_t>((uint64_t{value >> 8} * 2882303762u) >> 50);
}

// value / 10,000 for every value below 10^8 (below 2^27): value * M / 2^45
// with M = ceil(2^45 / 10^4) = 3518437209, whose excess of M * 10^4 over
// 2^45, 1168, is below 2^(45 - 27).
inline constexpr uint32_t divide_by_10000(uint32_t value) {
  return static_cast<uint32_t>((uint64_t{value} * 3518437209u) >> 45);
}

// The hundred digit pairs "00" to "99", pair p at 2 * p, aligned for
// halfword loads.
struct DigitPairs {
  alignas(2) char text[200];
};

inline constexpr DigitPairs digit_pairs = [] {
  DigitPairs pairs{};
  for (int p = 0; p < 100; ++p) {
    pairs.text[2 * p] = static_cast<char>('0' + p / 10);
    pairs.text[2 * p + 1] = static_cast<char>('0' + p % 10);
  }
  return pairs;
}();

// The two digit characters of pair, below 100, into out[0] and out[1]; out
// is halfword-aligned, so the copy is one halfword load and store. The empty
// asm reads the pair just stored: without it the compiler merges neighbouring
// pairs into word stores and pays a shift and an or for each.
inline void write_pair(char* out, uint32_t pair) {
  __builtin_memcpy(__builtin_assume_aligned(out, 2), __builtin_assume_aligned(&digit_pairs.text[2 * pair], 2), 2);
  asm("" : : "m"(*reinterpret_cast<const char(*)[2]>(out)));
}

// The four decimal digits of part, below 10,000, as characters into out[0]
// to out[3]; out is halfword-aligned. part * ceil(2^32 / 100) is part / 100
// in 32.32 fixed point: the high word is the first pair, and multiplying the
// fraction by 100 moves the second pair into the high word. Rounding the
// scale up adds less than 0.04 * part, so below 400, to the product, and
// below 40,000 after the multiplication by 100; the exact fraction lies at
// least 2^32 / 100 below the next pair the first time and 2^32 the second,
// far more than either excess.
inline void write_four_digits(char* out, uint32_t part) {
  const uint64_t product = uint64_t{part} * 42949673u;
  write_pair(out, static_cast<uint32_t>(product >> 32));
  const uint64_t next = uint64_t{static_cast<uint32_t>(product)} * unfolded(100);
  write_pair(out + 2, static_cast<uint32_t>(next >> 32));
}

}  // namespace thrice
