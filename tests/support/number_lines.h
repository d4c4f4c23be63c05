// The message stream as the tests expect it: a model of the number line
// written here from the line format's rules, sharing no code with the image
// or the tools; lines worked out by hand for values that exercise each rule;
// and helpers that read and compare port streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace thrice::test {

// The bytes the number line for `value` puts on the message port, 0x00
// bytes included.
std::string model_number_line(std::uint32_t value);

// The stream from reset: the banner and the first `number_lines` lines.
std::string model_stream(std::size_t number_lines);

struct ExampleLine {
  std::uint32_t value;
  const char* text;  // the line without its 0x00 bytes
};

std::span<const ExampleLine> example_lines();

// The first lines of the stream from reset, as text: the banner and the
// number lines for 3 to 2187.
std::span<const char* const> first_stream_lines();

// The bytes with every 0x00 dropped, as the text format shows them.
std::string without_nuls(std::string_view bytes);

// The stream up to and including its `lines`-th LF, or all of it when it
// has fewer.
std::string first_lines(std::string_view stream, std::size_t lines);

// The stream cut after each LF; a last piece without one is kept.
std::vector<std::string> split_lines(std::string_view bytes);

// The bytes with 0x00, CR, LF and other unprintable bytes escaped, for
// failure messages.
std::string printable(std::string_view bytes);

// Equal byte strings, or where they first part, with that line of each.
testing::AssertionResult same_bytes(std::string_view got, std::string_view want);

}  // namespace thrice::test
