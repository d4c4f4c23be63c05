// The arithmetic inside format_decimal10, compiled for the host from the
// image's own header, against plain decimal counting over every 32-bit
// value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/decimal_digits.h"

namespace thrice {
namespace {

TEST(DecimalDigits, ThePairTableHoldsEveryPairInOrder) {
  for (int p = 0; p < 100; ++p) {
    ASSERT_EQ(digit_pairs.text[2 * p], '0' + p / 10) << p;
    ASSERT_EQ(digit_pairs.text[2 * p + 1], '0' + p % 10) << p;
  }
}

// The ten digits of value by division, the plain way.
std::array<char, 10> reference_digits(std::uint64_t value) {
  std::array<char, 10> digits{};
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return digits;
}

// One more in decimal, carrying from the units digit up.
void count_up(std::array<char, 10>& digits) {
  for (int i = 9; i >= 0 && ++digits[i] > '9'; --i) digits[i] = '0';
}

// Checks write_ten_digits for every value in [first, last] against a
// decimal counter; returns the first value that differs, as text, or "".
std::string first_mismatch(std::uint64_t first, std::uint64_t last) {
  std::array<char, 10> expected = reference_digits(first);
  for (std::uint64_t value = first; value <= last; ++value) {
    alignas(4) char out[12] = "???????????";
    write_ten_digits(out, static_cast<std::uint32_t>(value));
    if (std::memcmp(out, expected.data(), expected.size()) != 0 || out[10] != '?')
      return std::to_string(value) + " gave " + std::string(out, 11);
    count_up(expected);
  }
  return "";
}

// Every 32-bit value, in one block per hardware thread.
TEST(DecimalDigits, TenDigitsAreExactForEvery32BitValue) {
  constexpr std::uint64_t kValues = std::uint64_t{1} << 32;
  const std::uint64_t workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> mismatches(workers);
  std::vector<std::thread> threads;
  for (std::uint64_t w = 0; w < workers; ++w) {
    const std::uint64_t first = kValues * w / workers;
    const std::uint64_t last = kValues * (w + 1) / workers - 1;
    threads.emplace_back([&mismatches, w, first, last] { mismatches[w] = first_mismatch(first, last); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& mismatch : mismatches) EXPECT_EQ(mismatch, "");
}

// Values where a digit group turns over, and both ends of the range: a
// short table that names the value that fails.
TEST(DecimalDigits, TenDigitsAtTheEdges) {
  const std::uint32_t values[] = {
      0u,          1u,          9u,          10u,         99u,         100u,        9'999u,
      10'000u,     999'999u,    1'000'000u,  99'999'999u, 100'000'000u, 100'000'001u, 199'999'999u,
      200'000'000u, 999'999'999u, 1'000'000'000u, 4'199'999'999u, 4'200'000'000u, 4'294'967'295u};
  for (std::uint32_t value : values) {
    alignas(4) char out[10];
    write_ten_digits(out, value);
    const std::array<char, 10> expected = reference_digits(value);
    EXPECT_EQ(std::string(out, 10), std::string(expected.data(), 10)) << value;
  }
}

}  // namespace
}  // namespace thrice
