/*
 * Builds the expected message stream from numbers alone and supplies the tools to compare it with
 * a captured one. model_stream puts the banner first and appends model_number_line for successive
 * powers of three; that function splits the value into decimal groups and hands millions and
 * thousands to model_group, which writes into the same ModelLine. The hand-written tables hold
 * text without 0x00 bytes, so model output must pass through without_nuls before it is compared
 * with them. same_bytes relies on printable to make a mismatch readable.
 */
#include "support/number_lines.h"

#include <algorithm>
#include <cstdio>

namespace thrice::test {

namespace {

// --- The model -------------------------------------------------------------
// It names the value group by group (billions, millions, thousands, the last
// three digits). Each word or text goes out as msg_puts does, with a 0x00
// after it; a single space goes out bare.

constexpr const char* kBelowTwenty[20] = {
    "",        "one",     "two",       "three",    "four",
    "five",    "six",     "seven",     "eight",    "nine",
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; 0 and 1 stay empty because numbers under 20 come from kBelowTwenty.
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
  // Tells whether the last text already ended in a space, so that the scale word does not add a
  // second one.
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
    // Leaves the units: 45 gives "forty", a bare space, then 5; for 20 nothing remains and
    // after_space stays true.
    rest %= 10;
  }
  if (rest > 0) {
    line.text(kBelowTwenty[rest]);
    after_space = false;
  }
  // For 100 the word becomes "million ", for 112 it is " million ", since "twelve" ends without a
  // space.
  std::string word = after_space ? "" : " ";
  word += scale;
  word += ' ';
  line.text(word);
}

constexpr ExampleLine kLines[] = {
    {0, "0000000000: \r\n"},
    {3, "0000000003: three\r\n"},
    {20, "0000000020: twenty \r\n"},
    {100, "0000000100: one hundred \r\n"},
    {1010, "0000001010: one thousand ten\r\n"},
    {20000, "0000020000: twenty thousand \r\n"},
    {100000, "0000100000: one hundred thousand \r\n"},
    {110000, "0000110000: one hundred ten thousand \r\n"},
    {112345, "0000112345: one hundred twelve thousand three hundred forty five\r\n"},
    {1000000, "0001000000: one million \r\n"},
    {10000000, "0010000000: ten million \r\n"},
    {15000000, "0015000000: fifteen million \r\n"},
    {17000017, "0017000017: seventeen million seventeen\r\n"},
    {100000000, "0100000000: one hundred million \r\n"},
    {100020000, "0100020000: one hundred million twenty thousand \r\n"},
    {115000000, "0115000000: one hundred fifteen million \r\n"},
    {1000500000, "1000500000: one billion five hundred thousand \r\n"},
    {3500008393, "3500008393: three billion five hundred million eight thousand three hundred ninety three\r\n"},
    {4294967295,
     "4294967295: four billion two hundred ninety four million nine hundred sixty seven thousand two hundred ninety "
     "five\r\n"},
};
constexpr const char* kFirstLines[] = {
    "Mult by 3\r\n",
    "0000000003: three\r\n",
    "0000000009: nine\r\n",
    "0000000027: twenty seven\r\n",
    "0000000081: eighty one\r\n",
    "0000000243: two hundred forty three\r\n",
    "0000000729: seven hundred twenty nine\r\n",
    "0000002187: two thousand one hundred eighty seven\r\n",
};

}  // namespace

std::string model_number_line(std::uint32_t value) {
  ModelLine line;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
  line.text(digits);
  line.text(": ");
  // A 32-bit value has at most 4 billions, so the digit indexes kBelowTwenty directly and needs no
  // group.
  if (value / 1'000'000'000 > 0) {
    line.text(kBelowTwenty[value / 1'000'000'000]);
    line.text(" billion ");
  }
  // A zero group is left out together with its scale word: 1000500000 has 0 millions and 500
  // thousands.
  if (unsigned g = value / 1'000'000 % 1000; g > 0) {
    model_group(line, g, "million");
  }
  if (unsigned g = value / 1000 % 1000; g > 0) {
    model_group(line, g, "thousand");
  }
  // The last group does not use model_group: it has no scale word, and it writes its final word
  // even when that is empty.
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

std::string model_stream(std::size_t number_lines) {
  ModelLine stream;
  stream.text("Mult by 3\r\n");
  std::uint32_t n = 3;
  // n wraps modulo 2^32 as unsigned arithmetic does: the 20th line is for 3486784401 and the next
  // for 1870418611.
  for (std::size_t i = 0; i < number_lines; ++i, n *= 3) stream.bytes += model_number_line(n);
  return stream.bytes;
}

std::span<const ExampleLine> example_lines() { return kLines; }

std::span<const char* const> first_stream_lines() { return kFirstLines; }

std::string without_nuls(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\0') text.push_back(c);
  }
  return text;
}

// After each turn end sits just past an LF or at the end of the stream, so the next search starts
// on a new line; asking for 0 lines gives an empty string.
std::string first_lines(std::string_view stream, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines && end < stream.size(); ++i) {
    const std::size_t lf = stream.find('\n', end);
    end = lf == std::string_view::npos ? stream.size() : lf + 1;
  }
  return std::string(stream.substr(0, end));
}

// The loop stops once start reaches the size, so a final LF adds no empty piece: "a\nb\n" gives
// two pieces.
std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    lines.emplace_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string printable(std::string_view bytes) {
  std::string out;
  // unsigned char keeps bytes from 0x80 up positive; a signed 0xff would be widened and print as
  // \xffffffff.
  for (unsigned char c : bytes) {
    char text[8];
    if (c == '\0') {
      out += "\\0";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c > 0x7E) {
      std::snprintf(text, sizeof text, "\\x%02x", c);
      out += text;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

testing::AssertionResult same_bytes(std::string_view got, std::string_view want) {
  if (got == want) return testing::AssertionSuccess();
  // Given both ends, mismatch stops where the shorter string does, so when one is a prefix of the
  // other the difference is reported at the shorter size.
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  // Both strings agree before this point, so a line start found in want holds for got too.
  const std::size_t line_start = want.substr(0, at).rfind('\n') + 1;  // npos + 1 == 0
  const std::size_t line = static_cast<std::size_t>(std::count(want.begin(), want.begin() + at, '\n')) + 1;
  return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                     << at << " (line " << line << ")\n  got:  \""
                                     << printable(got.substr(std::min(line_start, got.size()), 120))
                                     << "\"\n  want: \"" << printable(want.substr(line_start, 120)) << "\"";
}

}  // namespace thrice::test
