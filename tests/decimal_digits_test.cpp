// The arithmetic inside format_decimal10, compiled for the host from the
// image's own header: each multiplication by a reciprocal against the
// division it replaces, over the whole range the image gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "render/decimal_digits.h"

namespace thrice {
namespace {

// divide_by_100000 is non-decreasing in its argument, as every step of it
// is. A non-decreasing function that equals value / 100000 at the first and
// the last value of every block [q * 100000, q * 100000 + 99999] equals it
// on the whole block, so checking both ends of every block, the last one cut
// short at 2^32 - 1, checks every 32-bit value.
TEST(DecimalDigits, DivideBy100000IsExactForEvery32BitValue) {
  constexpr std::uint64_t kDivisor = 100'000;
  constexpr std::uint64_t kTop = 0xFFFFFFFFu;
  std::uint32_t previous = 0;
  for (std::uint64_t q = 0; q * kDivisor <= kTop; ++q) {
    const std::uint64_t first = q * kDivisor;
    const std::uint64_t last = std::min(first + kDivisor - 1, kTop);
    ASSERT_EQ(divide_by_100000(static_cast<std::uint32_t>(first)), q) << first;
    ASSERT_EQ(divide_by_100000(static_cast<std::uint32_t>(last)), q) << last;
    ASSERT_GE(divide_by_100000(static_cast<std::uint32_t>(first)), previous);
    previous = divide_by_100000(static_cast<std::uint32_t>(last));
  }
  // The monotony the argument rests on, sampled across the range.
  for (std::uint64_t v = 0; v + 7919 <= kTop; v += 7919)
    ASSERT_LE(divide_by_100000(static_cast<std::uint32_t>(v)),
              divide_by_100000(static_cast<std::uint32_t>(v + 7919)))
        << v;
}

// Every input write_five_digits can get, checked digit by digit against the
// remainders of division.
TEST(DecimalDigits, FiveDigitsAreExactForEveryPartBelow100000) {
  for (std::uint32_t part = 0; part < 100'000; ++part) {
    char out[6] = "?????";
    write_five_digits(out, part);
    std::uint32_t rest = part;
    for (int i = 4; i >= 0; --i) {
      ASSERT_EQ(out[i], static_cast<char>('0' + rest % 10)) << part << " digit " << i;
      rest /= 10;
    }
    ASSERT_EQ(out[5], '\0') << "wrote past the five digits for " << part;
  }
}

}  // namespace
}  // namespace thrice
