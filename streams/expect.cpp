#include "thrice/expect.h"

#include <cstring>

#include "boot/ports.h"
#include "demo/banner.h"
#include "host_ports.h"
#include "render/number_line.h"
#include "thrice/hex.h"

namespace thrice {
namespace {


// The escaped form of one byte: up to four characters. 0x00 is \x00 like
// every other byte without a name of its own: always two hex digits, so no
// digit that follows can be read as part of the escape (as one after \0
// would be by C, printf and echo -e).
struct Escape {
  char text[4];
  std::uint8_t length;
};

constexpr Escape escape_of(unsigned byte, bool keep_newline) {
  switch (byte) {
    case '\r': return {{'\\', 'r'}, 2};
    case '\\': return {{'\\', '\\'}, 2};
    case '\n':
      if (keep_newline) return {{'\n'}, 1};
      return {{'\\', 'n'}, 2};
    default:
      if (byte >= 0x20 && byte < 0x7F) return {{static_cast<char>(byte)}, 1};
      return {{'\\', 'x', hex_digit(byte >> 4), hex_digit(byte)}, 4};
  }
}

struct EscapeTable {
  Escape entries[2][256];  // [keep_newlines][byte]
};

constexpr EscapeTable make_escape_table() {
  EscapeTable table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    table.entries[0][byte] = escape_of(byte, false);
    table.entries[1][byte] = escape_of(byte, true);
  }
  return table;
}

constexpr EscapeTable kEscapes = make_escape_table();

void append_escaped(std::string_view bytes, bool keep_newlines,
                    std::string& out) {
  const Escape* table = kEscapes.entries[keep_newlines ? 1 : 0];
  const std::size_t from = out.size();
  // Room for the longest form of every byte, trimmed after.
  out.resize(from + 4 * bytes.size());
  char* to = out.data() + from;
  for (char c : bytes) {
    const Escape& e = table[static_cast<unsigned char>(c)];
    std::memcpy(to, e.text, sizeof e.text);
    to += e.length;
  }
  out.resize(to - out.data());
}

}  // namespace

std::optional<StreamFormat> parse_stream_format(std::string_view name) {
  if (name == "text") return StreamFormat::kText;
  if (name == "raw") return StreamFormat::kRaw;
  if (name == "escaped") return StreamFormat::kEscaped;
  return std::nullopt;
}

std::string escape_bytes(std::string_view bytes, bool keep_newlines) {
  std::string out;
  append_escaped(bytes, keep_newlines, out);
  return out;
}

void append_formatted(StreamFormat format, std::string_view bytes,
                      std::string& out) {
  switch (format) {
    case StreamFormat::kRaw:
      out.append(bytes);
      return;
    case StreamFormat::kText: {
      const std::size_t from = out.size();
      out.resize(from + bytes.size());
      // Every byte is stored but the cursor moves past non-zero ones only,
      // so the next byte overwrites a 0x00. No branch per byte: the 0x00s
      // come every few bytes and would defeat branch prediction.
      char* to = out.data() + from;
      for (char c : bytes) {
        *to = c;
        to += c != '\0';
      }
      out.resize(to - out.data());
      return;
    }
    case StreamFormat::kEscaped:
      append_escaped(bytes, true, out);
      return;
  }
}

std::uint64_t count_line_feeds(std::string_view bytes) {
  std::uint64_t lines = 0;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (lf == nullptr) break;
    ++lines;
    at = static_cast<const char*>(lf) + 1;
  }
  return lines;
}

std::string render_number_line(std::uint32_t value) {
  std::string out;
  MsgPortCapture capture(out);
  print_number_line(value);
  return out;
}

void ExpectedStream::emit_step(std::string& out) {
  MsgPortCapture capture(out);
  if (!banner_done_) {
    msg_puts(banner);
    banner_done_ = true;
    return;
  }
  print_number_line(value_);
  value_ = value_ + 2 * value_;  // n <- 3n modulo 2^32, as main computes it
}

void ExpectedStream::skip_to(std::uint64_t line) {
  if (lines_done_ != 0 || line <= 1) return;
  std::string before;
  if (line > 2) {
    // The line before it is made, for the bytes its step stores after its
    // LF, which begin the line asked for.
    std::uint32_t value = 1;
    std::uint32_t base = 3;
    for (std::uint64_t n = line - 2; n != 0; n >>= 1) {
      if (n & 1) value *= base;
      base *= base;
    }
    banner_done_ = true;
    value_ = value;
  }
  next_line(before);
  lines_done_ = line - 1;
}

void ExpectedStream::next_line(std::string& out) {
  std::size_t search_from = out.size();
  out += pending_;
  pending_.clear();
  for (;;) {
    const std::size_t lf = out.find('\n', search_from);
    if (lf != std::string::npos) {
      pending_.assign(out, lf + 1);
      out.resize(lf + 1);
      ++lines_done_;
      return;
    }
    search_from = out.size();
    emit_step(out);
  }
}

}  // namespace thrice
