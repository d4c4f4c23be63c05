#include "thrice/verify.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace thrice {
namespace {

// Capture bytes are read in blocks of this size.
constexpr std::size_t kReadBytes = std::size_t{1} << 16;

std::string quoted_byte(char c) {
  std::string out(1, '\'');
  out += escape_bytes(std::string_view(&c, 1));
  out += '\'';
  return out;
}

std::string lines_phrase(std::uint64_t lines) {
  return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

}  // namespace

std::optional<VerifyMode> parse_verify_mode(std::string_view name) {
  if (name == "raw") return VerifyMode::kRaw;
  if (name == "text") return VerifyMode::kText;
  return std::nullopt;
}

Verifier::Verifier(VerifyMode mode) : mode_(mode) { load_next_line(); }

void Verifier::load_next_line() {
  raw_line_.clear();
  stream_.next_line(raw_line_);
  line_.clear();
  append_formatted(mode_ == VerifyMode::kText ? StreamFormat::kText
                                              : StreamFormat::kRaw,
                   raw_line_, line_);
  pos_ = 0;
}

bool Verifier::compare(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(line_.size() - pos_, bytes.size());
    const char* want = line_.data() + pos_;
    if (std::memcmp(want, bytes.data(), n) != 0) {
      const std::size_t at =
          std::mismatch(want, want + n, bytes.data()).first - want;
      difference_ = Difference{lines_checked_ + 1, pos_ + at + 1, want[at],
                               bytes[at], line_};
      bytes_checked_ += at;
      pos_ += at;
      return false;
    }
    pos_ += n;
    bytes_checked_ += n;
    bytes.remove_prefix(n);
    // Every expected line ends in LF, so a line is whole once its last
    // byte has matched.
    if (pos_ == line_.size()) {
      ++lines_checked_;
      load_next_line();
    }
  }
  return true;
}

bool Verifier::feed(std::string_view chunk) {
  if (difference_) return false;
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
  result.partial_line_bytes = pos_;
  result.difference = difference_;
  return result;
}

std::string describe(const VerifyResult& result, std::string_view input_name) {
  const std::string name(input_name);
  std::string text;
  if (const auto& d = result.difference) {
    text = "thrice: " + name + ": line " + std::to_string(d->line) +
           ", column " + std::to_string(d->column) + ": expected " +
           quoted_byte(d->expected) + ", found " + quoted_byte(d->found) +
           "\n";
    text += "  expected line " + std::to_string(d->line) + ": \"" +
            escape_bytes(d->expected_line) + "\"\n";
    text += "  " + lines_phrase(result.lines_checked) +
            " matched before it\n";
    return text;
  }
  if (!result.ok) return "thrice: " + name + ": no bytes to check\n";
  text = name + ": ok, " + lines_phrase(result.lines_checked) +
         (result.lines_checked == 1 ? " matches" : " match");
  if (result.partial_line_bytes > 0) {
    text += ", then the first " + std::to_string(result.partial_line_bytes) +
            " bytes of line " + std::to_string(result.lines_checked + 1);
  }
  return text + "\n";
}

int verify_command(const VerifyOptions& options, std::istream& in,
                   std::ostream& out, std::ostream& err) {
  Progress progress(err, options.progress);
  Verifier verifier(options.mode);
  std::vector<char> block(kReadBytes);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!verifier.feed(std::string_view(block.data(), got))) break;
    progress.update(verifier.lines_checked());
  }
  progress.finish();
  if (in.bad()) {
    err << "thrice: " << options.input_name << ": read failed\n";
    return 2;
  }
  const VerifyResult result = verifier.result();
  if (result.ok) {
    out << describe(result, options.input_name) << std::flush;
    return 0;
  }
  err << describe(result, options.input_name) << std::flush;
  // A capture with nothing to compare is bad input, not a failed check.
  return result.difference ? 1 : 2;
}

}  // namespace thrice
