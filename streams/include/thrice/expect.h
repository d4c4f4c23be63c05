// The message-port byte stream of the image from reset, made on the host by
// the image's own number-line code (render/number_line.cpp) behind a host
// implementation of the message-port routines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace thrice {

// How stream bytes are written out.
//   kText:    every 0x00 byte dropped, all else as stored.
//   kRaw:     every byte as stored.
//   kEscaped: CR as \r, backslash as \\, every other byte outside
//             printable ASCII (0x00 too) as \xHH with two hex digits; LF
//             kept, so the text keeps its lines.
//             Every escape is a backslash and one fixed form, so the escaped
//             text maps back to exactly the bytes it came from.
enum class StreamFormat { kText, kRaw, kEscaped };

std::optional<StreamFormat> parse_stream_format(std::string_view name);

// Appends `bytes` to `out` in the given format.
void append_formatted(StreamFormat format, std::string_view bytes,
                      std::string& out);

// The kEscaped form of `bytes`; with keep_newlines false an LF becomes \n,
// which keeps the result on one line for messages.
std::string escape_bytes(std::string_view bytes, bool keep_newlines = false);

// The LF bytes in `bytes`: the lines they end. A few library searches per
// line rather than a look at every byte, since lines are long.
std::uint64_t count_line_feeds(std::string_view bytes);

// The bytes print_number_line writes for `value`, 0x00 bytes included.
std::string render_number_line(std::uint32_t value);

// The endless stream, one line at a time. A line is every byte up to and
// including the next LF, so lines are counted as LF bytes are. Line 1 is the
// banner; the 0x00 that msg_puts stores after the banner's LF is therefore
// the first byte of line 2. Then come the number lines for 3, 9, 27, ...
// wrapping modulo 2^32.
class ExpectedStream {
 public:
  // Appends the next line's bytes to `out`, its LF last.
  void next_line(std::string& out);

  // Lines handed out so far.
  std::uint64_t lines_done() const { return lines_done_; }

  // Makes a stream that has handed out nothing yet hand out `line` (the
  // banner is line 1) next: a number line depends only on its value,
  // 3^(line - 1) modulo 2^32, so any part of the stream can be made alone.
  void skip_to(std::uint64_t line);

 private:
  // Writes the next routine call of the image's main flow into `out`.
  void emit_step(std::string& out);

  std::string pending_;  // bytes after the last LF handed out
  bool banner_done_ = false;
  std::uint32_t value_ = 3;
  std::uint64_t lines_done_ = 0;
};

}  // namespace thrice
