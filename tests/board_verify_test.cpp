// The board checked against the expected stream as it runs: a byte the
// machine stores differently after a million lines is found at its line.
// (The pass over a million lines is the tool's own test, in tool_test.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "board_verify.h"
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

class BoardVerify : public testing::Test {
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
// The same on the board's thread and with the check on threads of its own
// (jobs), where the stream reaches the verifier in blocks checked in any
// order.
TEST_F(BoardVerify, AByteChangedInRamAfterAMillionLinesNamesItsLine) {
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

  std::optional<VerifyResult> first;
  for (const unsigned jobs : {0u, 1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Machine machine;
    load_into(machine, image_);
    Verifier verifier(VerifyMode::kRaw);
    BoardStreamVerify check(verifier, kPatchAfter, jobs);
    ASSERT_EQ(run_board_verify(machine, check, nullptr, quiet_), StopReason::SinkStop);
    ASSERT_EQ(verifier.lines_checked(), kPatchAfter);

    const auto table = image_.symbol("number_words");
    ASSERT_TRUE(table);
    std::uint8_t pointer[4];
    constexpr std::uint32_t kNine = 9;
    ASSERT_TRUE(machine.read_memory(*table + 4 * kNine, pointer));
    const std::uint32_t word = load_be32(pointer);
    std::uint8_t letter[1];
    ASSERT_TRUE(machine.read_memory(word, letter));
    ASSERT_EQ(letter[0], 'n');
    letter[0] = 'N';
    ASSERT_TRUE(machine.write_memory(word, letter));

    check.set_line_limit(kPatchAfter + 1000);
    ASSERT_EQ(run_board_verify(machine, check, nullptr, quiet_), StopReason::SinkStop);
    const VerifyResult result = verifier.result();
    ASSERT_TRUE(result.difference);
    EXPECT_EQ(result.difference->line, number);
    EXPECT_EQ(result.difference->expected, 'n');
    EXPECT_EQ(result.difference->found, 'N');
    EXPECT_EQ(result.difference->expected_line, line);
    EXPECT_EQ(result.lines_checked, number - 1);
    if (!first) first = result;
    EXPECT_EQ(result.bytes_checked, first->bytes_checked);
    EXPECT_EQ(result.partial_line_bytes, first->partial_line_bytes);
  }
}

// Checked on threads, a stream with a difference in every block but the
// first is reported at the first of them, however the threads take the
// blocks; and one that matches is reported whole.
TEST(BoardVerifyJobs, TheFirstDifferenceInStreamOrderIsReported) {
  ExpectedStream stream;
  std::string whole;
  for (int i = 0; i < 40'000; ++i) stream.next_line(whole);
  std::string damaged = whole;
  const std::size_t first_damage = 600'000;
  for (std::size_t at = first_damage; at < damaged.size(); at += 300'000) damaged[at] ^= 0x20;
  // And a stream that stops writing line feeds: a megabyte with none.
  const std::string endless = whole.substr(0, 700'000) + std::string(1 << 20, 'x');
  for (const std::string* stream : std::initializer_list<const std::string*>{&whole, &damaged, &endless}) {
    const bool damage = stream != &whole;
    const std::string& bytes = *stream;
    Verifier alone(VerifyMode::kRaw);
    alone.feed(bytes);
    for (const unsigned jobs : {1u, 2u, 4u}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + (stream == &endless ? ", no LF" : damage ? ", damaged" : ""));
      Verifier verifier(VerifyMode::kRaw);
      BoardStreamVerify check(verifier, 40'000, jobs);
      // In batches of the size the machine hands over.
      for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        const std::string_view batch = std::string_view(bytes).substr(at, 4096);
        std::vector<PortByte> records(batch.size());
        if (!check.port_batch(records, batch, true)) break;
      }
      check.finish();
      const VerifyResult got = verifier.result(), want = alone.result();
      EXPECT_EQ(got.ok, want.ok);
      EXPECT_EQ(got.lines_checked, want.lines_checked);
      EXPECT_EQ(got.bytes_checked, want.bytes_checked);
      EXPECT_EQ(got.partial_line_bytes, want.partial_line_bytes);
      ASSERT_EQ(got.difference.has_value(), damage);
      if (damage) {
        EXPECT_EQ(got.difference->line, want.difference->line);
        EXPECT_EQ(got.difference->column, want.difference->column);
        EXPECT_EQ(got.difference->expected_line, want.difference->expected_line);
      }
    }
  }
}

// A stop request ends the check at once, with nothing reported as a
// difference and every byte stored handed to the verifier.
TEST_F(BoardVerify, AStopRequestEndsTheCheck) {
  Verifier verifier(VerifyMode::kRaw);
  BoardStreamVerify check(verifier, 1000);
  const std::atomic<bool> stop{true};
  EXPECT_EQ(run_board_verify(machine_, check, &stop, quiet_), StopReason::StopRequested);
  EXPECT_FALSE(verifier.result().difference);
  EXPECT_EQ(machine_.counters().instructions, 0u);
}

}  // namespace
}  // namespace thrice
