#include "damage.h"

#include "thrice/expect.h"

namespace thrice {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

std::string without_nuls(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c != '\0') text += c;
  }
  return text;
}

}  // namespace

const std::string& banner_text() {
  static const std::string text = [] {
    ExpectedStream stream;
    std::string line;
    stream.next_line(line);
    return line.substr(0, line.find_first_of("\r\n"));
  }();
  return text;
}

bool damage_needs_more(const Difference& d, std::uint64_t lines_before) {
  return lines_before == 0 || d.expected == kCr || d.expected == kLf || d.found == kCr || d.found == kLf ||
         d.found == '\\';
}

std::string name_damage(const Difference& d, std::uint64_t lines_before, std::string_view after,
                        std::uint64_t offset, bool raw) {
  // The bytes from the differing one on, as compared: text mode drops 0x00.
  const std::string seen = raw ? std::string(after) : without_nuls(after);
  const char next = seen.size() > 1 ? seen[1] : '\0';
  const bool next_known = seen.size() > 1;

  // The escaped spelling writes CR as the two characters \r and 0x00 as \x00.
  if (d.found == '\\' && (d.expected == kCr || d.expected == '\0') &&
      (seen.starts_with("\\r") || seen.starts_with("\\x00"))) {
    return "  the capture is in the escaped spelling (\\r and \\x00 written out, as --format escaped writes "
           "them); check the raw bytes, or --format text of them\n";
  }
  // Bytes before the banner: a line that came up before the core, or a
  // boot loader's own words.
  if (lines_before == 0) {
    const std::size_t banner = after.find(banner_text());
    if (banner != std::string_view::npos) {
      return "  the banner starts at byte offset " + std::to_string(offset + banner) + ": " +
             std::to_string(offset + banner) + " bytes came before it (power-up garbage?); --sync skips to it\n";
    }
  }
  if (d.expected == kLf && d.found == kCr && next_known && next == kLf) {
    return "  the line ends CR CR LF where the image writes CR LF: something on the way turned LF into CR LF "
           "(a terminal's output translation)\n";
  }
  if (d.expected == kCr && d.found == kLf) {
    if (next_known && next == kLf) {
      return "  the line ends LF LF where the image writes CR LF: something on the way turned CR into LF "
             "(a terminal's input translation)\n";
    }
    return "  the line ends with LF alone where the image writes CR LF: the CR was stripped (a terminal, or "
           "a file saved with CR LF turned into LF)\n";
  }
  if (d.expected == kLf && d.found != kLf && d.found != kCr) {
    return "  the line ends with CR alone where the image writes CR LF: the LF was lost\n";
  }
  return {};
}

}  // namespace thrice
