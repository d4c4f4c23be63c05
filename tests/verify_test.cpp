// Checking captures against the expected stream: prefixes pass, the first
// difference is found at its exact line and column, reading stops there.
#include "thrice/verify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <istream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "stream_tools.h"

namespace thrice {
namespace {

using namespace std::string_literals;

// The first `lines` lines of the stream in the compared form of `mode`.
std::string expected_prefix(std::size_t lines, VerifyMode mode) {
  // The raw lines are gathered in one string first, since next_line adds to what `raw` already
  // holds. They are converted together at the end, so both modes start from the same expected
  // bytes.
  ExpectedStream stream;
  std::string raw;
  for (std::size_t i = 0; i < lines; ++i) stream.next_line(raw);
  std::string out;
  append_formatted(
      mode == VerifyMode::kText ? StreamFormat::kText : StreamFormat::kRaw,
      raw, out);
  return out;
}

// Offset of (line, column), both 1-based, in `bytes`.
std::size_t offset_of(const std::string& bytes, std::uint64_t line,
                      std::uint64_t column) {
  // `bytes` must hold at least line - 1 LFs: a failed find gives npos, and npos + 1 wraps round to
  // offset 0. With exactly that many, (line, 1) is the end of the string, so offset_of(s, 3, 1) is
  // also the length of the first two lines.
  std::size_t start = 0;
  for (std::uint64_t l = 1; l < line; ++l) start = bytes.find('\n', start) + 1;
  return start + column - 1;
}

// Feeds the whole capture in one piece and ignores what feed returns, because the result carries
// the difference. No closing call is needed before result(), so a capture that ends inside a line
// is read the same way.
VerifyResult check(VerifyMode mode, std::string_view capture) {
  Verifier verifier(mode);
  verifier.feed(capture);
  return verifier.result();
}

// What one run of the command leaves behind. The tests below expect status 0 for a pass, 1 for a
// capture that differs or stops too early, and 2 for input with nothing to check or a failed read.
struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the command on any stream, so a test can pass a stream buffer of its own. Progress is off
// because the tests compare the error text as a whole, and the input name is fixed because each
// message carries it.
CommandRun run_verify(VerifyMode mode, std::istream& in) {
  VerifyOptions options;
  options.mode = mode;
  options.input_name = "cap.bin";
  options.progress = false;
  std::ostringstream out, err;
  const int status = verify_command(options, in, out, err);
  return {status, out.str(), err.str()};
}

CommandRun run_verify(VerifyMode mode, const std::string& capture) {
  std::istringstream in(capture);
  return run_verify(mode, in);
}

constexpr VerifyMode kModes[] = {VerifyMode::kRaw, VerifyMode::kText};

// The captures end right after an LF, so no line is left open and partial_line_bytes must be 0.
// The whole size counts as checked.
TEST(Verify, PassesACompletePrefix) {
  for (VerifyMode mode : kModes) {
    const std::string capture = expected_prefix(1000, mode);
    const VerifyResult r = check(mode, capture);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.lines_checked, 1000u);
    EXPECT_EQ(r.partial_line_bytes, 0u);
    EXPECT_EQ(r.bytes_checked, capture.size());
    EXPECT_FALSE(r.difference);
  }
}

// A verifier for a part of the stream counts the lines before it as
// matched and names a difference by its line in the whole stream.
TEST(Verify, APartFromAnyLineIsCheckedInPlace) {
  ExpectedStream stream;
  std::string whole;
  for (int i = 0; i < 60; ++i) stream.next_line(whole);
  std::size_t at = 0;
  for (int i = 0; i < 24; ++i) at = whole.find('\n', at) + 1;  // the start of line 25
  Verifier part(VerifyMode::kRaw, 25);
  EXPECT_TRUE(part.feed(std::string_view(whole).substr(at)));
  EXPECT_EQ(part.result().lines_checked, 60u);
  std::string damaged = whole.substr(at);
  damaged[damaged.find('\n') + 3] ^= 1;  // in line 26
  Verifier broken(VerifyMode::kText, 25);
  EXPECT_FALSE(broken.feed(damaged));
  ASSERT_TRUE(broken.result().difference);
  EXPECT_EQ(broken.result().difference->line, 26u);
}

// Text mode passes over 0x00 bytes in the capture, so the raw form, which has them, compares equal
// to the expected text.
TEST(Verify, TextModeAcceptsTheRawCapture) {
  const VerifyResult r =
      check(VerifyMode::kText, expected_prefix(50, VerifyMode::kRaw));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.lines_checked, 50u);
}

TEST(Verify, PassesACaptureCutMidLine) {
  // Cut after line 4 plus `extra` bytes of line 5.
  for (VerifyMode mode : kModes) {
    const std::string full = expected_prefix(5, mode);
    const std::size_t line5 = offset_of(full, 5, 1);
    for (std::size_t extra : {1u, 7u, 12u}) {
      const VerifyResult r = check(mode, full.substr(0, line5 + extra));
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.lines_checked, 4u);
      EXPECT_EQ(r.partial_line_bytes, extra);
    }
  }
}

TEST(Verify, FindsAChangedByteAtItsLineAndColumn) {
  struct Case {
    VerifyMode mode;
    std::uint64_t line;
    std::uint64_t column;
  };
  const Case kCases[] = {
      {VerifyMode::kRaw, 1, 1},    // the first byte
      {VerifyMode::kRaw, 1, 11},   // the banner's LF
      {VerifyMode::kRaw, 2, 1},    // the 0x00 after the banner
      {VerifyMode::kRaw, 5, 12},   // the 0x00 after the digits
      {VerifyMode::kRaw, 6, 20},   // inside a word
      {VerifyMode::kRaw, 40, 1},   // a digit
      {VerifyMode::kText, 1, 1},
      {VerifyMode::kText, 2, 1},
      {VerifyMode::kText, 5, 12},  // the colon, 0x00 bytes not counted
      {VerifyMode::kText, 6, 20},
      {VerifyMode::kText, 40, 19},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " column "
                                    << c.column);
    std::string capture = expected_prefix(60, c.mode);
    const std::string lines = capture;
    const std::size_t at = offset_of(capture, c.line, c.column);
    // The replacement must differ from the byte it replaces: an 'x' already there would otherwise
    // leave the capture unchanged and make it pass.
    capture[at] = capture[at] == 'x' ? 'y' : 'x';

    const VerifyResult r = check(c.mode, capture);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.difference);
    EXPECT_EQ(r.difference->line, c.line);
    EXPECT_EQ(r.difference->column, c.column);
    EXPECT_EQ(r.difference->expected, lines[at]);
    EXPECT_EQ(r.difference->found, capture[at]);
    // The reported line is the whole expected one with its LF, hence the + 1 in the length. It is
    // cut from the untouched copy, because the changed byte may be the LF itself.
    const std::size_t line_start = offset_of(lines, c.line, 1);
    EXPECT_EQ(r.difference->expected_line,
              lines.substr(line_start,
                           lines.find('\n', line_start) - line_start + 1));
    EXPECT_EQ(r.lines_checked, c.line - 1);
    EXPECT_EQ(r.bytes_checked, at);
  }
}

TEST(Verify, DroppedNulBytesPassAsTextAndFailAsRaw) {
  const std::string text = expected_prefix(30, VerifyMode::kText);
  EXPECT_TRUE(check(VerifyMode::kText, text).ok);

  const VerifyResult raw = check(VerifyMode::kRaw, text);
  ASSERT_TRUE(raw.difference);
  EXPECT_EQ(raw.difference->line, 2u);
  EXPECT_EQ(raw.difference->column, 1u);
  EXPECT_EQ(raw.difference->expected, '\0');
  EXPECT_EQ(raw.difference->found, '0');
}

TEST(Verify, ANulTooManyFailsAsRaw) {
  std::string capture = expected_prefix(3, VerifyMode::kRaw);
  // Column 11 already holds a 0x00, so the inserted one matches it and the original moves to
  // column 12. The surplus is thus noticed one column after the place of insertion.
  capture.insert(offset_of(capture, 3, 11), 1, '\0');  // "0000000009\0\0"
  const VerifyResult raw = check(VerifyMode::kRaw, capture);
  ASSERT_TRUE(raw.difference);
  EXPECT_EQ(raw.difference->line, 3u);
  EXPECT_EQ(raw.difference->column, 12u);
  EXPECT_TRUE(check(VerifyMode::kText, capture).ok);
}

TEST(Verify, AnEmptyCaptureChecksNothing) {
  for (VerifyMode mode : kModes) {
    const CommandRun run = run_verify(mode, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "thrice: cap.bin: no bytes to check\n");
  }
  // Without its 0x00 bytes a capture of nothing else is empty as text.
  EXPECT_EQ(run_verify(VerifyMode::kText, "\0\0\0"s).status, 2);
  // A result with nothing compared is not ok, so a caller that looks only at `ok` doesn't take an
  // empty capture for a pass.
  EXPECT_FALSE(check(VerifyMode::kText, "\0\0"s).ok);
}

TEST(Verify, BinaryNoiseFailsAtTheFirstByte) {
  const CommandRun run = run_verify(VerifyMode::kRaw, "\x7f" "ELF\x01\x02\x01\0\0"s);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "thrice: cap.bin: line 1, column 1: expected 'M', found '\\x7f'\n"
            "  expected line 1: \"Mult by 3\\r\\n\"\n"
            "  0 lines matched before it\n"
            "  byte offset 0 in the capture\n");
  const CommandRun second = run_verify(VerifyMode::kRaw, "Mult by 3\r\n\x01"s);
  EXPECT_NE(second.err.find("\n  1 line matched before it\n"),
            std::string::npos)
      << second.err;
}

TEST(Verify, AnOverlongLineFailsWhereItShouldHaveEnded) {
  std::string capture = expected_prefix(2, VerifyMode::kText);
  // The digits go in front of the closing CR LF, so the line starts correctly and then runs on.
  // The difference must be reported at the first surplus byte, not after a search for the end of
  // the line.
  capture.insert(capture.size() - 2, 100'000, '7');
  const VerifyResult r = check(VerifyMode::kText, capture);
  ASSERT_TRUE(r.difference);
  EXPECT_EQ(r.difference->line, 2u);
  EXPECT_EQ(r.difference->column, 18u);  // "0000000003: three" is 17 bytes
  EXPECT_EQ(r.difference->expected, '\r');
  EXPECT_EQ(r.difference->found, '7');
}

TEST(Verify, ChunkingDoesNotChangeTheResult) {
  std::string good = expected_prefix(8, VerifyMode::kRaw);
  // Both captures are raw and are checked in both modes, so splits also fall next to 0x00 bytes
  // that text mode passes over.
  good.resize(good.size() - 5);  // ends mid-line
  std::string bad = good;
  bad[offset_of(bad, 7, 9)] = '5';
  for (VerifyMode mode : kModes) {
    for (const std::string& capture : {good, bad}) {
      const VerifyResult whole = check(mode, capture);
      for (std::size_t split = 0; split <= capture.size(); ++split) {
        Verifier v(mode);
        const std::string_view view(capture);
        // feed returns false once a difference is found, and the second piece is then held back as
        // a reader would do. At split 0 the first piece is empty and must still return true, or
        // the rest would never be compared.
        if (v.feed(view.substr(0, split))) v.feed(view.substr(split));
        const VerifyResult r = v.result();
        ASSERT_EQ(r.ok, whole.ok) << split;
        ASSERT_EQ(r.lines_checked, whole.lines_checked) << split;
        ASSERT_EQ(r.partial_line_bytes, whole.partial_line_bytes) << split;
        ASSERT_EQ(r.bytes_checked, whole.bytes_checked) << split;
        ASSERT_EQ(r.difference.has_value(), whole.difference.has_value());
        if (r.difference) {
          ASSERT_EQ(r.difference->line, whole.difference->line) << split;
          ASSERT_EQ(r.difference->column, whole.difference->column) << split;
        }
      }
      // One byte at a time, the verifier has to carry its place in the line across every call. The
      // view covers the loop variable, so it is valid only during the call.
      Verifier bytewise(mode);
      for (char c : capture) {
        if (!bytewise.feed(std::string_view(&c, 1))) break;
      }
      EXPECT_EQ(bytewise.result().bytes_checked, whole.bytes_checked);
      EXPECT_EQ(bytewise.result().ok, whole.ok);
    }
  }
}

TEST(Verify, NothingIsComparedAfterTheFirstDifference) {
  Verifier v(VerifyMode::kRaw);
  // "Mult by " matches for 8 bytes and the '4' stands in column 9. The second feed must neither
  // move that position nor add to the count.
  EXPECT_FALSE(v.feed("Mult by 4"));
  EXPECT_FALSE(v.feed(" and more"));
  EXPECT_EQ(v.result().difference->column, 9u);
  EXPECT_EQ(v.result().bytes_checked, 8u);
}

// An endless input: a correct beginning, then noise for ever. It counts
// what is taken from it.
class EndlessBuf : public std::streambuf {
 public:
  explicit EndlessBuf(std::string head) : head_(std::move(head)) {}
  std::size_t handed_out() const { return handed_out_; }

 protected:
  // Called when the get area is used up: it hands out the head once and then blocks of 4096 'z',
  // and never reports an end. An empty head gives noise from the first call. The get area points
  // into block_, so block_ must stay unchanged until the next call.
  int_type underflow() override {
    block_ = head_.empty() ? std::string(4096, 'z') : std::move(head_);
    // A moved-from string has no specified content. Clearing it makes the empty() test choose
    // noise from the second call on.
    head_.clear();
    // The whole block is counted when it is handed out, so bytes read ahead but never compared are
    // included.
    handed_out_ += block_.size();
    setg(block_.data(), block_.data(), block_.data() + block_.size());
    return traits_type::to_int_type(block_[0]);
  }

 private:
  std::string head_;
  std::string block_;
  std::size_t handed_out_ = 0;
};

TEST(VerifyCommand, StopsReadingAnEndlessInputAtTheDifference) {
  const std::string head = expected_prefix(10, VerifyMode::kRaw);
  EndlessBuf buf(head);
  std::istream in(&buf);
  const CommandRun run = run_verify(VerifyMode::kRaw, in);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("line 11, column 1: expected '0', found 'z'"),
            std::string::npos)
      << run.err;
  // The command may read ahead in blocks, so the limit leaves 1 MiB beyond the head. A command
  // that went on reading would never return at all.
  EXPECT_LT(buf.handed_out(), head.size() + (std::size_t{1} << 20));
}

TEST(VerifyCommand, ReportsAPassWithItsLineCount) {
  const std::string capture = expected_prefix(12, VerifyMode::kRaw);
  CommandRun run = run_verify(VerifyMode::kRaw, capture);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "cap.bin: ok, 12 lines match\n");
  EXPECT_EQ(run.err, "");

  // Two lines: the banner and the first number line, the least that passes.
  run = run_verify(VerifyMode::kRaw, capture.substr(0, offset_of(capture, 3, 1)));
  EXPECT_EQ(run.out, "cap.bin: ok, 2 lines match\n");

  run = run_verify(VerifyMode::kRaw, capture.substr(0, capture.size() - 3));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "cap.bin: ok, 11 lines match, then the first " +
                         std::to_string(capture.size() - 3 -
                                        offset_of(capture, 12, 1)) +
                         " bytes of line 12\n");
}

TEST(VerifyCommand, LargeCaptureStreamsThrough) {
  const std::string capture = expected_prefix(100'000, VerifyMode::kRaw);
  const CommandRun run = run_verify(VerifyMode::kRaw, capture);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "cap.bin: ok, 100000 lines match\n");
}

class FailingBuf : public std::streambuf {
 protected:
  // The read functions of std::istream catch an exception from the buffer and set badbit, unless
  // the stream was told to rethrow. The command thus sees a failed stream, which it must tell
  // apart from a normal end of input.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(VerifyCommand, AReadErrorIsBadInput) {
  FailingBuf buf;
  std::istream in(&buf);
  const CommandRun run = run_verify(VerifyMode::kRaw, in);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "thrice: cap.bin: read failed\n");
}

// Takes the options by value, so the input name is set on a copy and the caller can use its own
// options again. The mode and the number of lines wanted stay as given.
CommandRun run_verify(VerifyOptions options, const std::string& capture) {
  options.input_name = "cap.bin";
  std::istringstream in(capture);
  std::ostringstream out, err;
  const int status = verify_command(options, in, out, err);
  return {status, out.str(), err.str()};
}

// A capture that matches but stops too early is no pass: a core that hangs
// after the banner, or one that stops before the lines asked for.
TEST(VerifyCommand, ACaptureThatStopsTooEarlyFails) {
  const std::string raw = expected_prefix(1000, VerifyMode::kRaw);
  const std::size_t line2 = offset_of(raw, 2, 1);
  struct Case {
    std::string capture;
    std::optional<std::uint64_t> lines;
    int status;
    std::string report;  // stdout for a pass, else stderr
  };
  const Case kCases[] = {
      {"M", std::nullopt, 1, "thrice: cap.bin: no whole number line: 0 lines match, then the first 1 byte of line 1\n"},
      {raw.substr(0, line2), std::nullopt, 1, "thrice: cap.bin: no whole number line: 1 line matches\n"},
      {raw.substr(0, line2 + 5), std::nullopt, 1,
       "thrice: cap.bin: no whole number line: 1 line matches, then the first 5 bytes of line 2\n"},
      {raw, std::uint64_t{1001}, 1, "thrice: cap.bin: too short: 1000 lines match, of the 1001 lines asked for\n"},
      {raw.substr(0, raw.size() - 2), std::uint64_t{1000}, 1,
       "thrice: cap.bin: too short: 999 lines match, then the first " +
           std::to_string(raw.size() - 2 - offset_of(raw, 1000, 1)) + " bytes of line 1000, of the 1000 lines asked for\n"},
      {raw, std::uint64_t{1000}, 0, "cap.bin: ok, 1000 lines match\n"},
      {raw, std::uint64_t{500}, 0, "cap.bin: ok, 500 lines match\n"},  // the check ends at the lines asked for
      {raw.substr(0, line2), std::uint64_t{1}, 0, "cap.bin: ok, 1 line matches\n"},
  };
  for (const Case& c : kCases) {
    VerifyOptions options;
    options.mode = VerifyMode::kRaw;
    options.lines = c.lines;
    const CommandRun run = run_verify(options, c.capture);
    EXPECT_EQ(run.status, c.status) << c.report;
    EXPECT_EQ(c.status == 0 ? run.out : run.err, c.report);
  }
}

// Raw checking of a text capture fails at once, and the report says why.
TEST(VerifyCommand, ARawCheckOfATextCaptureSuggestsText) {
  std::string text;
  append_formatted(StreamFormat::kText, expected_prefix(10, VerifyMode::kRaw), text);
  VerifyOptions options;
  options.mode = VerifyMode::kRaw;
  const CommandRun raw = run_verify(options, text);
  EXPECT_EQ(raw.status, 1);
  EXPECT_NE(raw.err.find("\n  the capture holds no 0x00 byte up to there: it looks like text; try --format text\n"),
            std::string::npos)
      << raw.err;
  // A real difference in a raw capture gets no such hint.
  std::string changed = expected_prefix(10, VerifyMode::kRaw);
  // The change comes after the 0x00 that follows the banner, so the matched part already holds one
  // and the hint about text would be wrong.
  changed[offset_of(changed, 5, 3)] = 'x';
  const CommandRun differs = run_verify(options, changed);
  EXPECT_EQ(differs.status, 1);
  EXPECT_EQ(differs.err.find("no 0x00"), std::string::npos) << differs.err;
  // The board's own stream is no capture: its hint says so.
  VerifyOptions board = options;
  board.on_board = true;
  Verifier board_check(VerifyMode::kRaw);
  // Raw checking of the text form stops at the first missing 0x00, the same difference as above.
  // Only the options passed to describe change the wording.
  board_check.feed(text);
  const std::string board_report = describe(board_check.result(), "board", board, false);
  EXPECT_EQ(board_report.find("capture"), std::string::npos) << board_report;
  EXPECT_NE(board_report.find("the board's stream holds no 0x00 byte up to there"), std::string::npos) << board_report;
  // Checked as text, the default, the text capture passes.
  EXPECT_EQ(VerifyOptions{}.mode, VerifyMode::kText);
  EXPECT_EQ(run_verify(VerifyOptions{}, text).status, 0);
}

TEST(VerifyMode, ParsesItsNames) {
  EXPECT_EQ(parse_verify_mode("raw"), VerifyMode::kRaw);
  EXPECT_EQ(parse_verify_mode("text"), VerifyMode::kText);
  // An unknown name gives no mode instead of falling back to the default.
  EXPECT_EQ(parse_verify_mode("escaped"), std::nullopt);
}

}  // namespace
}  // namespace thrice

namespace thrice {
namespace {

// Hands the capture over a few bytes a read, as a slow line does.
class TrickleInput final : public CaptureInput {
 public:
  TrickleInput(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  Got read(std::string_view& bytes, std::optional<std::chrono::milliseconds>, const std::atomic<bool>*) override {
    if (at_ >= bytes_.size()) return Got::kEnd;
    bytes = std::string_view(bytes_).substr(at_, piece_);
    at_ += bytes.size();
    return Got::kBytes;
  }
  std::string failure() const override { return "read failed"; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The usual damage of a UART, a terminal or a saved file, named in the
// report, with the byte offset of the difference in the capture; the same
// whether the capture comes whole or a byte at a time.
TEST(VerifyCommand, NamesTheDamageAndItsByteOffset) {
  const std::string raw = expected_prefix(4, VerifyMode::kRaw);
  const std::string text = expected_prefix(4, VerifyMode::kText);
  std::string escaped;
  append_formatted(StreamFormat::kEscaped, raw, escaped);
  const auto replaced = [](std::string bytes, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size()) {
      bytes.replace(at, from.size(), to);
    }
    return bytes;
  };
  struct Case {
    std::string what;
    VerifyMode mode;
    std::string capture;
    std::string first_line;  // of the report
    std::string detail;      // the lines after "N lines matched before it"
  };
  const Case kCases[] = {
      {"power-up garbage before the banner", VerifyMode::kText, "\xff\xfe\x00M"s + raw,
       "thrice: cap.bin: line 1, column 1: expected 'M', found '\\xff'\n",
       "  byte offset 0 in the capture\n"
       "  the banner starts at byte offset 4: 4 bytes came before it (power-up garbage?); --sync skips to it\n"},
      {"LF written as CR LF", VerifyMode::kText, replaced(text, "\r\n", "\r\r\n"),
       "thrice: cap.bin: line 1, column 11: expected '\\n', found '\\r'\n",
       "  byte offset 10 in the capture\n"
       "  the line ends CR CR LF where the image writes CR LF: something on the way turned LF into CR LF (a "
       "terminal's output translation)\n"},
      {"CR stripped, in raw mode too", VerifyMode::kRaw, replaced(raw, "\r\n", "\n"),
       "thrice: cap.bin: line 1, column 10: expected '\\r', found '\\n'\n",
       "  byte offset 9 in the capture\n"
       "  the line ends with LF alone where the image writes CR LF: the CR was stripped (a terminal, or a file "
       "saved with CR LF turned into LF)\n"},
      {"CR turned into LF", VerifyMode::kText, replaced(text, "\r\n", "\n\n"),
       "thrice: cap.bin: line 1, column 10: expected '\\r', found '\\n'\n",
       "  byte offset 9 in the capture\n"
       "  the line ends LF LF where the image writes CR LF: something on the way turned CR into LF (a terminal's "
       "input translation)\n"},
      {"LF lost at the end of line 3, 0x00 bytes counted in the offset", VerifyMode::kText,
       replaced(raw, "nine\0\r\n"s, "nine\0\r"s), "thrice: cap.bin: line 3, column 18: expected '\\n', found '0'\n",
       "  byte offset " + std::to_string(raw.find("nine") + 6) + " in the capture\n"
       "  the line ends with CR alone where the image writes CR LF: the LF was lost\n"},
      {"the escaped spelling", VerifyMode::kRaw, escaped,
       "thrice: cap.bin: line 1, column 10: expected '\\r', found '\\\\'\n",
       "  byte offset 9 in the capture\n"
       "  the capture is in the escaped spelling (\\r and \\x00 written out, as --format escaped writes them); "
       "check the raw bytes, or --format text of them\n"},
      {"0x00 bytes stripped", VerifyMode::kRaw, text,
       "thrice: cap.bin: line 2, column 1: expected '\\x00', found '0'\n",
       "  byte offset 11 in the capture\n"
       "  the capture holds no 0x00 byte up to there: it looks like text; try --format text\n"},
      {"a plain difference is not named", VerifyMode::kText, replaced(raw, "three", "thrXe"),
       "thrice: cap.bin: line 2, column 16: expected 'e', found 'X'\n",
       "  byte offset " + std::to_string(raw.find("three") + 3) + " in the capture\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (std::size_t piece : {std::size_t{1} << 16, std::size_t{1}, std::size_t{3}}) {
      VerifyOptions options;
      options.mode = c.mode;
      options.input_name = "cap.bin";
      TrickleInput in(c.capture, piece);
      std::ostringstream out, err;
      EXPECT_EQ(verify_command(options, in, out, err), 1);
      const std::string report = err.str();
      EXPECT_EQ(report.substr(0, report.find('\n') + 1), c.first_line) << piece;
      const std::size_t matched = report.find(" matched before it\n");
      ASSERT_NE(matched, std::string::npos) << report;
      EXPECT_EQ(report.substr(matched + 19), c.detail) << piece;
    }
  }
}

// --sync skips the bytes before the first banner, says how many, and counts
// byte offsets from the capture's start; with no banner it fails.
TEST(VerifyCommand, SyncSkipsToTheFirstBanner) {
  const std::string raw = expected_prefix(5, VerifyMode::kRaw);
  for (std::size_t piece : {std::size_t{1} << 16, std::size_t{1}, std::size_t{4}}) {
    VerifyOptions options;
    options.input_name = "cap.bin";
    options.sync = true;
    TrickleInput in("\xffMult by\x00 Mul"s + raw, piece);
    std::ostringstream out, err;
    EXPECT_EQ(verify_command(options, in, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "cap.bin: ok, 5 lines match\n");
    EXPECT_EQ(err.str(), "thrice: note: cap.bin: --sync skipped 13 bytes before the banner\n");

    std::string changed = raw;
    changed[raw.find("nine")] = 'N';
    TrickleInput damaged("\x7f\x7f" + changed, piece);
    std::ostringstream out2, err2;
    EXPECT_EQ(verify_command(options, damaged, out2, err2), 1);
    EXPECT_NE(err2.str().find("  byte offset " + std::to_string(2 + raw.find("nine")) + " in the capture\n"),
              std::string::npos)
        << err2.str();

    TrickleInput none("no banner here", piece);
    std::ostringstream out3, err3;
    EXPECT_EQ(verify_command(options, none, out3, err3), 1);
    EXPECT_EQ(err3.str(), "thrice: cap.bin: --sync found no banner (\"Mult by 3\") in 14 bytes\n");
  }
}

}  // namespace
}  // namespace thrice
