// Number lines worked out by hand for values that exercise each rule of the
// line format, shared by the tests of the image and of the host's expected
// stream, and a helper that reads a port stream as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace thrice::test {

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

}  // namespace thrice::test
