#include "thrice/verify.h"

#include <algorithm>
#include <cstring>

namespace thrice {

std::optional<VerifyMode> parse_verify_mode(std::string_view name) {
  if (name == "raw") return VerifyMode::kRaw;
  if (name == "text") return VerifyMode::kText;
  return std::nullopt;
}

Verifier::Verifier(VerifyMode mode) : mode_(mode) { refill(); }

Verifier::Verifier(VerifyMode mode, std::uint64_t first_line) : mode_(mode) {
  stream_.skip_to(first_line);
  lines_checked_ = first_line == 0 ? 0 : first_line - 1;
  refill();
}

void Verifier::refill() {
  constexpr std::size_t kAhead = std::size_t{1} << 15;
  expected_.clear();
  pos_ = 0;
  while (expected_.size() < kAhead) {
    if (mode_ == VerifyMode::kRaw) {
      stream_.next_line(expected_);
    } else {
      raw_line_.clear();
      stream_.next_line(raw_line_);
      append_formatted(StreamFormat::kText, raw_line_, expected_);
    }
  }
}

std::size_t Verifier::line_start(std::size_t at) const {
  if (at == 0) return 0;
  const std::size_t lf = expected_.rfind('\n', at - 1);
  return lf == std::string::npos ? 0 : lf + 1;
}

bool Verifier::compare(std::string_view bytes) {
  while (!bytes.empty()) {
    // The buffer holds whole lines, so once it is used up no line is open.
    if (pos_ == expected_.size()) refill();
    const std::size_t n = std::min(expected_.size() - pos_, bytes.size());
    const char* want = expected_.data() + pos_;
    std::size_t matched = n;
    if (std::memcmp(want, bytes.data(), n) != 0) {
      matched = static_cast<std::size_t>(std::mismatch(want, want + n, bytes.data()).first - want);
    }
    lines_checked_ += count_line_feeds(std::string_view(want, matched));
    pos_ += matched;
    bytes_checked_ += matched;
    if (matched < n) {
      const std::size_t start = line_start(pos_);
      const std::size_t end = expected_.find('\n', pos_);
      difference_ = Difference{lines_checked_ + 1, pos_ - start + 1, expected_[pos_], bytes[matched],
                               expected_.substr(start, end - start + 1)};
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

bool Verifier::feed(std::string_view chunk) {
  if (difference_) return false;
  if (!saw_nul_ && chunk.find('\0') != std::string_view::npos) saw_nul_ = true;
  if (mode_ == VerifyMode::kRaw) return compare(chunk);
  // Text mode compares the capture with its 0x00 bytes taken out.
  text_chunk_.clear();
  append_formatted(StreamFormat::kText, chunk, text_chunk_);
  return compare(text_chunk_);
}

VerifyResult Verifier::result() const {
  VerifyResult result;
  result.ok = !difference_ && bytes_checked_ > 0;
  result.bytes_checked = bytes_checked_;
  result.lines_checked = lines_checked_;
  result.partial_line_bytes = pos_ - line_start(pos_);
  result.difference = difference_;
  return result;
}

}  // namespace thrice
