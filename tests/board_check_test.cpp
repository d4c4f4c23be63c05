// The board checked against the expected stream as it runs: a byte the
// machine stores differently after a million lines is found at its line.
// (The pass over a million lines is the tool's own test, in tool_test.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>

#include "board_check.h"
#include "support/paths.h"
#include "thrice/bytes.h"
#include "thrice/expect.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/verify.h"

namespace thrice {
namespace {

// A million lines, or a tenth of that in a build with AddressSanitizer,
// where the board runs ten times slower.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t kPatchAfter = 100'000;
#else
constexpr std::uint64_t kPatchAfter = 1'000'000;
#endif

class BoardCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
    image_ = load_image_file(test::image_path());
    load_into(machine_, image_);
  }

  LoadedImage image_;
  Machine machine_;
  Progress quiet_{std::cerr, false};
};

// After a million lines the first letter of the word "nine" in the image's
// word table is changed in RAM; the next line that uses the word differs.
TEST_F(BoardCheck, AByteChangedInRamAfterAMillionLinesNamesItsLine) {
  Verifier verifier(VerifyMode::kRaw);
  BoardStreamCheck check(verifier, kPatchAfter);
  ASSERT_EQ(run_board_check(machine_, check, nullptr, quiet_), StopReason::SinkStop);
  ASSERT_EQ(verifier.lines_checked(), kPatchAfter);

  const auto table = image_.symbol("number_words");
  ASSERT_TRUE(table);
  std::uint8_t pointer[4];
  constexpr std::uint32_t kNine = 9;
  ASSERT_TRUE(machine_.read_memory(*table + 4 * kNine, pointer));
  const std::uint32_t word = load_be32(pointer);
  std::uint8_t letter[1];
  ASSERT_TRUE(machine_.read_memory(word, letter));
  ASSERT_EQ(letter[0], 'n');
  letter[0] = 'N';
  ASSERT_TRUE(machine_.write_memory(word, letter));

  check.set_line_limit(kPatchAfter + 1000);
  ASSERT_EQ(run_board_check(machine_, check, nullptr, quiet_), StopReason::SinkStop);
  const VerifyResult result = verifier.result();
  ASSERT_TRUE(result.difference);

  // The first line after the millionth that holds the word, found on the
  // host from the expected stream.
  ExpectedStream stream;
  std::string line;
  std::uint64_t number = 0;
  const std::regex nine("\\bnine\\b");
  for (;;) {
    line.clear();
    stream.next_line(line);
    ++number;
    if (number <= kPatchAfter) continue;
    std::string text;
    append_formatted(StreamFormat::kText, line, text);
    if (std::regex_search(text, nine)) break;
    ASSERT_LT(number, kPatchAfter + 1000) << "no line with the word";
  }
  EXPECT_EQ(result.difference->line, number);
  EXPECT_EQ(result.difference->expected, 'n');
  EXPECT_EQ(result.difference->found, 'N');
  EXPECT_EQ(result.difference->expected_line, line);
  EXPECT_EQ(result.lines_checked, number - 1);
}

// A stop request ends the check at once, with nothing reported as a
// difference and every byte stored handed to the verifier.
TEST_F(BoardCheck, AStopRequestEndsTheCheck) {
  Verifier verifier(VerifyMode::kRaw);
  BoardStreamCheck check(verifier, 1000);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(run_board_check(machine_, check, &stop, quiet_), StopReason::StopRequested);
  EXPECT_FALSE(verifier.result().difference);
  EXPECT_EQ(machine_.counters().instructions, 0u);
}

}  // namespace
}  // namespace thrice
