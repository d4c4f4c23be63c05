// The arithmetic behind format_decimal10, without a single division: the
// R3000 spends 35 cycles on a DIVU and 12 on a MULTU. One MULTU turns the
// value into a fixed-point fraction, and each further one moves the next two
// digits out of it. Every digit equals the one division would give, for
// every 32-bit value; a host test checks them all. The digits go out two at
// a time, as halfwords from a table of the hundred digit pairs, so the ten
// digits take five stores.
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

// The two digit characters of pair, below 100, as one halfword.
inline uint16_t pair_text(uint32_t pair) {
  uint16_t text;
  __builtin_memcpy(&text, __builtin_assume_aligned(&digit_pairs.text[2 * pair], 2), 2);
  return text;
}

// The halfword of two digit characters into out[0] and out[1]; out is
// halfword-aligned, so this is one halfword store.
inline void store_pair(char* out, uint16_t text) { __builtin_memcpy(__builtin_assume_aligned(out, 2), &text, 2); }

// The next pair of digits of a 0.32 fixed-point fraction, and the fraction
// left after it: fraction * 100 has the pair as its high word and the rest
// as its low word.
inline uint32_t next_pair(uint32_t& fraction) {
  const uint64_t next = uint64_t{fraction} * unfolded(100);
  fraction = static_cast<uint32_t>(next);
  return static_cast<uint32_t>(next >> 32);
}

// The ten decimal digits of value, leading zeros included, as characters
// into out[0] to out[9]; out is halfword-aligned.
//
// With q = value / 10^8 (at most 42) and r = value mod 10^8, the product
// P = value * M with M = ceil(2^58 / 10^8) = 2882303762 is value / 10^8 in
// 6.58 fixed point, a little high: M * 10^8 exceeds 2^58 by 48288256, so
// P / 2^58 = q + r / 10^8 + e with 0 <= e < 2^32 * 0.483 / 2^58 < 7.2e-9.
// - The first pair. r / 10^8 + e <= 1 - 10^-8 + e < 1, so P >> 58 is q.
// - The fraction. Bits 57 to 26 of P are floor(2^32 * (r / 10^8 + e)), so
//   one more, f, lies above 2^32 * r / 10^8 and below it plus
//   2^32 * e + 1 < 32: f is in [2^32 * r / 10^8, 2^32 * (r + 1) / 10^8),
//   an interval 42.9 wide. Since r / 10^8 + e < 1 - 2.8e-9, f is at most
//   2^32 - 12: the one more never carries out of the word.
// - The other four pairs. Multiplying f by 100 puts the next pair in the
//   high word and leaves the rest of the fraction in the low one, so the
//   four high words are the base-100 digits of floor(10^8 * f / 2^32),
//   which is r by the bounds on f.
inline void write_ten_digits(char* out, uint32_t value) {
  const uint64_t product = uint64_t{value} * 2882303762u;
  uint32_t fraction = static_cast<uint32_t>(product >> 26) + 1;
  uint16_t first = pair_text(static_cast<uint32_t>(product >> 58));
  uint16_t second = pair_text(next_pair(fraction));
  uint16_t third = pair_text(next_pair(fraction));
  uint16_t fourth = pair_text(next_pair(fraction));
  uint16_t fifth = pair_text(next_pair(fraction));
  // All five pairs are looked up before any is stored. Left to itself, the
  // compiler stores each pair right after its load, and on the R3000 the
  // load delay between them is a NOP each time; looked up while the
  // multiplications run, the loads cost nothing extra.
  asm("" : "+r"(first), "+r"(second), "+r"(third), "+r"(fourth), "+r"(fifth));
  store_pair(out, first);
  store_pair(out + 2, second);
  store_pair(out + 4, third);
  store_pair(out + 6, fourth);
  store_pair(out + 8, fifth);
}

}  // namespace thrice
