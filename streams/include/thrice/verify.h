// Checks a captured message-port stream against the stream the image
// writes from reset. The capture arrives in chunks of any size, so stdin and
// huge files stream through in bounded memory; a capture may stop at any
// byte, mid-line included, and passes when it is a prefix of the expected
// stream. Checking stops at the first difference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "thrice/expect.h"

namespace thrice {

// kRaw compares every byte, the 0x00 framing included; kText drops the 0x00
// bytes from both the capture and the expected stream before comparing.
enum class VerifyMode { kRaw, kText };

std::optional<VerifyMode> parse_verify_mode(std::string_view name);

struct Difference {
  std::uint64_t line = 0;     // 1-based, the banner is line 1
  std::uint64_t column = 0;   // 1-based, in the compared form
  char expected = 0;          // the byte the image writes there
  char found = 0;             // the byte the capture holds there
  std::string expected_line;  // the whole expected line, compared form
};

struct VerifyResult {
  bool ok = false;                      // a non-empty prefix, no difference
  std::uint64_t bytes_checked = 0;      // capture bytes that matched
  std::uint64_t lines_checked = 0;      // whole lines that matched
  std::uint64_t partial_line_bytes = 0; // matched bytes of the line after them
  std::optional<Difference> difference;
};

class Verifier {
 public:
  explicit Verifier(VerifyMode mode);
  // Checks a part of the stream that starts at the beginning of line
  // `first_line`, as if every line before it had matched.
  Verifier(VerifyMode mode, std::uint64_t first_line);

  // Adds bytes matched before this verifier's part of the stream, once the
  // parts before it are known to match, so that its result describes the
  // whole stream.
  void count_earlier_bytes(std::uint64_t bytes) { bytes_checked_ += bytes; }

  // Compares the next chunk of the capture. Returns false once a difference
  // is found; the caller should stop reading then, and later chunks are
  // ignored.
  bool feed(std::string_view chunk);

  std::uint64_t lines_checked() const { return lines_checked_; }
  // Capture bytes compared and matched so far.
  std::uint64_t bytes_checked() const { return bytes_checked_; }
  // Whether any 0x00 byte has arrived in the capture so far.
  bool saw_nul() const { return saw_nul_; }
  VerifyMode mode() const { return mode_; }
  VerifyResult result() const;

 private:
  bool compare(std::string_view bytes);
  // Refills the expected bytes with whole lines, some tens of kilobytes.
  void refill();
  // Where the line holding expected_[at] starts.
  std::size_t line_start(std::size_t at) const;

  VerifyMode mode_;
  ExpectedStream stream_;
  std::string raw_line_;
  // The expected stream ahead, in the compared form: whole lines, the
  // current line first. The capture is compared against it in large
  // blocks, and lines are counted by their LF bytes.
  std::string expected_;
  std::size_t pos_ = 0;     // bytes of expected_ matched
  std::string text_chunk_;  // text mode: a capture chunk without its 0x00s
  std::uint64_t bytes_checked_ = 0;
  std::uint64_t lines_checked_ = 0;
  bool saw_nul_ = false;
  std::optional<Difference> difference_;
};

}  // namespace thrice
