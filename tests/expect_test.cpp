// The expected stream's line splitting, its output forms and the expect
// command.
#include "thrice/expect.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "stream_tools.h"
#include "support/number_lines.h"

namespace thrice {
namespace {

using namespace std::string_literals;

// The model's stream up to its `count`-th LF.
std::string model_lines(std::size_t count) { return test::first_lines(test::model_stream(count), count); }

// Reverses escape_bytes.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char kind = text.at(++i);
    switch (kind) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '\\': out += '\\'; break;
      case 'x':
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)),
                                           nullptr, 16));
        i += 2;
        break;
      default: ADD_FAILURE() << "unknown escape \\" << kind;
    }
  }
  return out;
}

// --- The stream ------------------------------------------------------------
// The stream's and the number line's content are checked against the model
// in number_line_test.cpp, together with the image's.

TEST(ExpectedStream, LinesEndAtEachLf) {
  ExpectedStream stream;
  std::string line;
  stream.next_line(line);
  EXPECT_EQ(line, "Mult by 3\r\n");
  line.clear();
  // The 0x00 that follows the banner's LF opens line 2.
  stream.next_line(line);
  EXPECT_EQ(line, "\0"s "0000000003\0: \0three\0\r\n"s);
  EXPECT_EQ(stream.lines_done(), 2u);
}

// Any line can be made alone, from its value: the lines after skip_to are
// those of a stream made from the start, and after the whole period of
// 3^n modulo 2^32 the number line of 3 comes round again.
TEST(ExpectedStream, SkipsToAnyLine) {
  ExpectedStream whole;
  std::vector<std::string> lines(40);
  for (std::string& line : lines) whole.next_line(line);
  for (std::uint64_t first = 1; first <= 30; first += 7) {
    ExpectedStream part;
    part.skip_to(first);
    EXPECT_EQ(part.lines_done(), first - 1);
    for (std::uint64_t n = first; n < first + 10; ++n) {
      std::string line;
      part.next_line(line);
      EXPECT_EQ(line, lines[n - 1]) << "line " << n << " after skip_to(" << first << ")";
    }
  }
  ExpectedStream again;
  again.skip_to((std::uint64_t{1} << 30) + 2);
  std::string line;
  again.next_line(line);
  EXPECT_EQ(line, lines[1].substr(1));  // without the 0x00 only the banner leaves after its LF
}

// --- Output forms ----------------------------------------------------------

TEST(StreamFormat, ParsesItsNames) {
  EXPECT_EQ(parse_stream_format("text"), StreamFormat::kText);
  EXPECT_EQ(parse_stream_format("raw"), StreamFormat::kRaw);
  EXPECT_EQ(parse_stream_format("escaped"), StreamFormat::kEscaped);
  EXPECT_EQ(parse_stream_format("Raw"), std::nullopt);
  EXPECT_EQ(parse_stream_format(""), std::nullopt);
}

TEST(StreamFormat, EachFormOfOneLine) {
  const std::string bytes = "0000000027\0: \0twenty\0 seven\0\r\n"s;
  struct Case {
    StreamFormat format;
    std::string want;
  };
  const Case kCases[] = {
      {StreamFormat::kRaw, bytes},
      {StreamFormat::kText, "0000000027: twenty seven\r\n"},
      {StreamFormat::kEscaped,
       "0000000027\\x00: \\x00twenty\\x00 seven\\x00\\r\n"},
  };
  for (const Case& c : kCases) {
    std::string out = "kept ";
    append_formatted(c.format, bytes, out);
    EXPECT_EQ(out, "kept " + c.want);
  }
}

TEST(StreamFormat, EscapingIsReversible) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string samples[] = {
      every_byte, "a\\0b", "\\\\\0\\"s, "\0" "0\\x41"s, "\r\n\n\r", ""};
  for (const std::string& s : samples) {
    EXPECT_EQ(unescape(escape_bytes(s, true)), s);
    const std::string one_line = escape_bytes(s, false);
    EXPECT_EQ(one_line.find('\n'), std::string::npos);
    EXPECT_EQ(unescape(one_line), s);
  }
  EXPECT_EQ(escape_bytes("C:\\dir\x01\x7f\xff"), "C:\\\\dir\\x01\\x7f\\xff");
}

// No digit after an escape can extend it: printf's %b, which reads \0NNN
// as an octal escape and \xHH as at most two hex digits, gives back exactly
// the bytes of the stream, whose 0x00 bytes stand before digits.
TEST(StreamFormat, PrintfReadsTheEscapedStreamBack) {
  ExpectedStream stream;
  std::string raw;
  for (int i = 0; i < 4; ++i) stream.next_line(raw);
  raw += "\0" "0\0" "7f\x01" "9"s;  // a 0x00 and a \xHH before digits
  const std::string escaped = escape_bytes(raw, true);
  ASSERT_EQ(escaped.find('\''), std::string::npos);
  // coreutils' printf: the shell's own may not know \x.
  const std::string command = "/usr/bin/printf '%b' '" + escaped + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string back;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) back.append(chunk, n);
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(back, raw);
}

// --- The command -----------------------------------------------------------

ExpectOptions options(std::uint64_t lines, StreamFormat format) {
  ExpectOptions o;
  o.lines = lines;
  o.format = format;
  o.progress = false;
  return o;
}

TEST(ExpectCommand, WritesTheFirstLinesInEachForm) {
  const std::string raw = model_lines(3);
  struct Case {
    StreamFormat format;
    std::string want;
  };
  const Case kCases[] = {
      {StreamFormat::kRaw, raw},
      {StreamFormat::kText,
       "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n"},
      {StreamFormat::kEscaped, escape_bytes(raw, true)},
  };
  for (const Case& c : kCases) {
    std::ostringstream out, err;
    EXPECT_EQ(expect_command(options(3, c.format), out, err), 0);
    EXPECT_EQ(out.str(), c.want);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ExpectCommand, ZeroLinesWriteNothing) {
  std::ostringstream out, err;
  EXPECT_EQ(expect_command(options(0, StreamFormat::kRaw), out, err), 0);
  EXPECT_EQ(out.str(), "");
}

TEST(ExpectCommand, OutputAcrossManyBlocksIsTheWholeStream) {
  std::ostringstream out, err;
  ASSERT_EQ(expect_command(options(20'000, StreamFormat::kRaw), out, err), 0);
  const std::string want = model_lines(20'000);
  EXPECT_GT(want.size(), std::size_t{1} << 20);
  EXPECT_EQ(out.str(), want);
}

TEST(ExpectCommand, AFailingOutputIsReported) {
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  ExpectOptions o;
  o.progress = false;  // no line count: it must stop on the failure alone
  EXPECT_EQ(expect_command(o, out, err), 1);
  EXPECT_EQ(err.str(), "thrice: stdout: write failed\n");
}

}  // namespace
}  // namespace thrice
