#include "help_format.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace thrice {

namespace {

// Where a broken line goes on: under the description of an option line,
// else under the line's own indent.
std::size_t continuation_indent(const std::string& line) {
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string::npos) return 0;
  if (indent > 0) {
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string::npos) {
      const std::size_t text = line.find_first_not_of(' ', gap);
      if (text != std::string::npos && text < line.size() / 2 + 40) return text;
    }
  }
  return indent;
}

}  // namespace

std::string wrap_help(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::string line = text.substr(start, end - start);
    const std::size_t indent = continuation_indent(line);
    // A continuation indent that leaves too little room falls back to none.
    const std::size_t hang = indent + 20 <= width ? indent : 0;
    while (line.size() > width) {
      std::size_t cut = line.rfind(' ', width);
      // A word longer than the room stays whole.
      if (cut == std::string::npos || cut <= hang) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      std::size_t rest = line.find_first_not_of(' ', cut);
      std::size_t keep = line.find_last_not_of(' ', cut);
      out.append(line, 0, keep + 1);
      out += '\n';
      if (rest == std::string::npos) {
        line.clear();
        break;
      }
      line = std::string(hang, ' ') + line.substr(rest);
    }
    out += line;
    if (ended) out += '\n';
    start = end + 1;
  }
  return out;
}

std::size_t help_width() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40) {
    return size.ws_col;
  }
  return 80;
}

}  // namespace thrice
