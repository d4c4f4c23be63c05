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

// The two digit characters of pair, below 100, into out[0] and out[1]; out
// is halfword-aligned, so the copy is one halfword load and store. The empty
// asm reads the pair just stored: without it the compiler merges neighbouring
// pairs into word stores and pays a shift and an or for each.
inline void write_pair(char* out, uint32_t pair) {
  __builtin_memcpy(__builtin_assume_aligned(out, 2), __builtin_assume_aligned(&digit_pairs.text[2 * pair], 2), 2);
  asm("" : : "m"(*reinterpret_cast<const char(*)[2]>(out)));
}

// The next two digits of a 0.32 fixed-point fraction into out[0] and
// out[1]: fraction * 100 has them as its high word and what is left of the
// fraction as its low word, which is returned.
inline uint32_t write_next_pair(char* out, uint32_t fraction) {
  const uint64_t next = uint64_t{fraction} * unfolded(100);
  write_pair(out, static_cast<uint32_t>(next >> 32));
  return static_cast<uint32_t>(next);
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
  write_pair(out, static_cast<uint32_t>(product >> 58));
  uint32_t fraction = static_cast<uint32_t>(product >> 26) + 1;
  fraction = write_next_pair(out + 2, fraction);
  fraction = write_next_pair(out + 4, fraction);
  fraction = write_next_pair(out + 6, fraction);
  write_next_pair(out + 8, fraction);
}

}  // namespace thrice
