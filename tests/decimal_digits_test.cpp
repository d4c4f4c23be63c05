// The arithmetic inside format_decimal10, compiled for the host from the
// image's own header: each multiplication by a reciprocal against the
// division it replaces, over the whole range the image gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "render/decimal_digits.h"

namespace thrice {
namespace {

// divide_by_100000000 is non-decreasing in its argument, as every step of it
// is. A non-decreasing function that equals value / 10^8 at the first and
// the last value of every block [q * 10^8, q * 10^8 + 10^8 - 1] equals it on
// the whole block, so checking both ends of every block, the last one cut
// short at 2^32 - 1, checks every 32-bit value.
TEST(DecimalDigits, DivideBy100000000IsExactForEvery32BitValue) {
  constexpr std::uint64_t kDivisor = 100'000'000;
  constexpr std::uint64_t kTop = 0xFFFFFFFFu;
  std::uint32_t previous = 0;
  for (std::uint64_t q = 0; q * kDivisor <= kTop; ++q) {
    const std::uint64_t first = q * kDivisor;
    const std::uint64_t last = std::min(first + kDivisor - 1, kTop);
    ASSERT_EQ(divide_by_100000000(static_cast<std::uint32_t>(first)), q) << first;
    ASSERT_EQ(divide_by_100000000(static_cast<std::uint32_t>(last)), q) << last;
    ASSERT_GE(divide_by_100000000(static_cast<std::uint32_t>(first)), previous);
    previous = divide_by_100000000(static_cast<std::uint32_t>(last));
  }
  // The monotony the argument rests on, sampled across the range.
  for (std::uint64_t v = 0; v + 7919 <= kTop; v += 7919)
    ASSERT_LE(divide_by_100000000(static_cast<std::uint32_t>(v)),
              divide_by_100000000(static_cast<std::uint32_t>(v + 7919)))
        << v;
}

// Every input divide_by_10000 can get: the rest below 10^8.
TEST(DecimalDigits, DivideBy10000IsExactForEveryValueBelow100000000) {
  for (std::uint32_t value = 0; value < 100'000'000; ++value)
    ASSERT_EQ(divide_by_10000(value), value / 10'000) << value;
}

TEST(DecimalDigits, ThePairTableHoldsEveryPairInOrder) {
  for (int p = 0; p < 100; ++p) {
    ASSERT_EQ(digit_pairs.text[2 * p], '0' + p / 10) << p;
    ASSERT_EQ(digit_pairs.text[2 * p + 1], '0' + p % 10) << p;
  }
}

// Every input write_four_digits can get, checked digit by digit against the
// remainders of division, into a halfword-aligned buffer as in the image.
TEST(DecimalDigits, FourDigitsAreExactForEveryPartBelow10000) {
  for (std::uint32_t part = 0; part < 10'000; ++part) {
    alignas(4) char out[5] = "????";
    write_four_digits(out, part);
    std::uint32_t rest = part;
    for (int i = 3; i >= 0; --i) {
      ASSERT_EQ(out[i], static_cast<char>('0' + rest % 10)) << part << " digit " << i;
      rest /= 10;
    }
    ASSERT_EQ(out[4], '\0') << "wrote past the four digits for " << part;
  }
}

}  // namespace
}  // namespace thrice
