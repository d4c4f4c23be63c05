// The expected stream against worked example lines and against a model of
// the line format written here from its rules, sharing no code with render/.
#include "thrice/expect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "stream_tools.h"
#include "support/number_lines.h"

namespace thrice {
namespace {

using namespace std::string_literals;

// --- The model -------------------------------------------------------------
// It names the value group by group (billions, millions, thousands, the last
// three digits). Each word or text goes out as msg_puts does, with a 0x00
// after it; a single space goes out bare.

constexpr const char* kBelowTwenty[20] = {
    "",        "one",     "two",       "three",    "four",
    "five",    "six",     "seven",     "eight",    "nine",
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr const char* kTensWords[10] = {"",      "",      "twenty",  "thirty",
                                        "forty", "fifty", "sixty",   "seventy",
                                        "eighty", "ninety"};

struct ModelLine {
  std::string bytes;
  void text(std::string_view s) {
    bytes += s;
    bytes += '\0';
  }
  void space() { bytes += ' '; }
};

// A group from 1 to 999 followed by its scale word. The scale word has a
// leading space after a number word and none after a text ending in one.
void model_group(ModelLine& line, unsigned group, std::string_view scale) {
  bool after_space = false;
  if (group >= 100) {
    line.text(kBelowTwenty[group / 100]);
    line.text(" hundred ");
    after_space = true;
  }
  unsigned rest = group % 100;
  if (rest >= 20) {
    line.text(kTensWords[rest / 10]);
    line.space();
    after_space = true;
    rest %= 10;
  }
  if (rest > 0) {
    line.text(kBelowTwenty[rest]);
    after_space = false;
  }
  std::string word = after_space ? "" : " ";
  word += scale;
  word += ' ';
  line.text(word);
}

std::string model_number_line(std::uint32_t value) {
  ModelLine line;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
  line.text(digits);
  line.text(": ");
  if (value / 1'000'000'000 > 0) {
    line.text(kBelowTwenty[value / 1'000'000'000]);
    line.text(" billion ");
  }
  if (unsigned g = value / 1'000'000 % 1000; g > 0) {
    model_group(line, g, "million");
  }
  if (unsigned g = value / 1000 % 1000; g > 0) {
    model_group(line, g, "thousand");
  }
  unsigned last = value % 1000;
  if (last >= 100) {
    line.text(kBelowTwenty[last / 100]);
    line.text(" hundred ");
  }
  last %= 100;
  if (last >= 20) {
    line.text(kTensWords[last / 10]);
    line.space();
    last %= 10;
  }
  line.text(kBelowTwenty[last]);  // the empty word too, as its 0x00 alone
  line.bytes += "\r\n";
  return line.bytes;
}

using test::without_nuls;

std::string first_lines(std::size_t count) {
  ExpectedStream stream;
  std::string out;
  for (std::size_t i = 0; i < count; ++i) stream.next_line(out);
  return out;
}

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
      case '0': out += '\0'; break;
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

TEST(ExpectedStream, BeginsWithTheBannerAndItsFraming) {
  const std::string expected =
      "Mult by 3\r\n\0"
      "0000000003\0: \0three\0\r\n"
      "0000000009\0: \0nine\0\r\n"s;
  EXPECT_EQ(first_lines(3), expected);
}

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

TEST(ExpectedStream, FirstLinesReadAsText) {
  ExpectedStream stream;
  for (const char* want : test::first_stream_lines()) {
    std::string line;
    stream.next_line(line);
    EXPECT_EQ(without_nuls(line), want);
  }
}

TEST(ExpectedStream, WrapsModuloTwoToThe32AfterTheTwentiethPower) {
  const char* const kValues[] = {"3486784401", "1870418611", "1316288537",
                                 "3948865611", "3256662241"};
  ExpectedStream stream;
  std::string line;
  for (int i = 0; i < 21; ++i) {
    line.clear();
    stream.next_line(line);
  }
  // Line 21 is the twentieth number line.
  for (const char* value : kValues) {
    EXPECT_EQ(without_nuls(line).substr(0, 10), value);
    line.clear();
    stream.next_line(line);
  }
}

TEST(ExpectedStream, MatchesTheModelForManyLines) {
  ExpectedStream stream;
  std::string line;
  stream.next_line(line);  // the banner
  std::string want = "\0"s;  // the banner's own 0x00 opens line 2
  std::uint32_t n = 3;
  for (int i = 0; i < 200'000; ++i) {
    line.clear();
    stream.next_line(line);
    want += model_number_line(n);
    ASSERT_EQ(line, want) << "number line " << i + 1 << ", value " << n;
    ASSERT_EQ(without_nuls(line).find("  "), std::string::npos) << line;
    want.clear();
    n *= 3;
  }
}

// --- One line for any value ------------------------------------------------

TEST(NumberLine, ByteExactLineFor27) {
  const std::string want =
      "0000000027\0: \0twenty\0 seven\0\r\n"s;
  EXPECT_EQ(render_number_line(27), want);
  EXPECT_EQ(model_number_line(27), want);
}

TEST(NumberLine, ExampleValues) {
  for (const test::ExampleLine& c : test::example_lines()) {
    EXPECT_EQ(without_nuls(render_number_line(c.value)), c.text) << c.value;
    EXPECT_EQ(without_nuls(model_number_line(c.value)), c.text) << c.value;
    EXPECT_EQ(render_number_line(c.value), model_number_line(c.value))
        << c.value;
  }
}

TEST(NumberLine, ZeroPutsOnlyTheEmptyWordsFraming) {
  EXPECT_EQ(render_number_line(0), "0000000000\0: \0\0\r\n"s);
}

TEST(NumberLine, RoundValuesEndInASpace) {
  for (std::uint32_t value : {100u, 1000u, 20000u, 100000u, 1000000u,
                              20000000u, 100000000u, 1000000000u}) {
    const std::string text = without_nuls(render_number_line(value));
    EXPECT_TRUE(text.ends_with(" \r\n")) << text;
  }
}

TEST(NumberLine, MatchesTheModelAtGroupEdges) {
  const std::uint64_t kMultipliers[] = {1,  2,  9,  10, 11,  19,  20,
                                        21, 99, 100, 101, 110, 119, 999};
  for (std::uint64_t scale = 1; scale <= 1'000'000'000; scale *= 10) {
    for (std::uint64_t m : kMultipliers) {
      for (std::uint64_t v : {m * scale - 1, m * scale, m * scale + 1}) {
        if (v > 0xFFFF'FFFFu) continue;
        const auto value = static_cast<std::uint32_t>(v);
        ASSERT_EQ(render_number_line(value), model_number_line(value))
            << value;
      }
    }
  }
}

TEST(NumberLine, MatchesTheModelAcrossTheRange) {
  std::uint32_t value = 0;
  for (int i = 0; i < 100'000; ++i) {
    ASSERT_EQ(render_number_line(value), model_number_line(value)) << value;
    value += 42'949'673;  // about 2^32 / 100, odd
    value ^= static_cast<std::uint32_t>(i);
  }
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
       "0000000027\\0: \\0twenty\\0 seven\\0\\r\n"},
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

// --- The command -----------------------------------------------------------

ExpectOptions options(std::uint64_t lines, StreamFormat format) {
  ExpectOptions o;
  o.lines = lines;
  o.format = format;
  o.progress = false;
  return o;
}

TEST(ExpectCommand, WritesTheFirstLinesInEachForm) {
  const std::string raw = first_lines(3);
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
  const std::string want = first_lines(20'000);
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
