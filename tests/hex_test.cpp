// The hexadecimal spellings shared by the loader's messages, the memory
// images and the escaped stream.
#include "thrice/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace thrice {
namespace {

TEST(Hex, EachForm) {
  struct Case {
    std::string got;
    const char* want;
  };
  auto digits = [](std::uint64_t value, unsigned count, bool upper) {
    std::string out = "kept ";
    append_hex(out, value, count, upper);
    return out;
  };
  const Case kCases[] = {
      {hex(0), "0x00000000"},
      {hex(0xFF0), "0x00000ff0"},
      {hex(0xFFFFFFFF), "0xffffffff"},
      {hex(0x1'0000'0000), "0x100000000"},  // an end address just past 4 GiB
      {hex_short(0), "0x0"},
      {hex_short(0x60), "0x60"},
      {hex_short(0x80000000), "0x80000000"},
      {hex_short(0xFFFF'FFFF'FFFF'FFFF), "0xffffffffffffffff"},
      {digits(0xAB, 2, true), "kept AB"},
      {digits(0x1234, 2, false), "kept 34"},  // only the low digits
      {digits(0xFF0, 8, false), "kept 00000ff0"},
      {digits(0, 0, false), "kept "},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.got, c.want);
}

TEST(Hex, DigitCount) {
  EXPECT_EQ(hex_digit_count(0), 1u);
  EXPECT_EQ(hex_digit_count(0xF), 1u);
  EXPECT_EQ(hex_digit_count(0x10), 2u);
  EXPECT_EQ(hex_digit_count(0xFFFF), 4u);
  EXPECT_EQ(hex_digit_count(0x10000), 5u);
  EXPECT_EQ(hex_digit_count(0xFFFF'FFFF'FFFF'FFFF), 16u);
  EXPECT_EQ(hex_digit_count(0xFF, 8), 8u);
  static_assert(hex_digit(0xA) == 'a' && hex_digit(0x1A, true) == 'A');
}

}  // namespace
}  // namespace thrice
