#include "core_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace core_program {
namespace {

// Returns Parsed::bad so that a caller can report and leave in one statement.
Parsed usage(const Program& program, const std::string& what) {
  std::fprintf(stderr, "%s: %s (usage: %s %s)\n", program.tool, what.c_str(), program.tool, program.synopsis);
  return Parsed::bad;
}

// A decimal, 0x hexadecimal or 0 octal number up to `max`, with no sign.
std::optional<std::uint64_t> number(const std::string& text, std::uint64_t max) {
  // strtoull would take "-1" and wrap it to the largest 64-bit value, which passes when `max` is
  // UINT64_MAX.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would look
  // like a new one.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // The whole text must be used: "0x1F" gives 31, but "08" stops at the 8, which is no octal
  // digit, and is refused.
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return value;
}

}  // namespace

Parsed parse_arguments(const Program& program, int argc, char** argv, Options& options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (program.has_help && (arg == "--help" || arg == "-h")) return Parsed::help;
    if (program.has_stop_at_hazard && arg == "--stop-at-hazard") {
      options.stop_at_hazard = true;
      continue;
    }
    if ((program.has_message && arg == "--message") || arg == "--status" || arg == "--irq-every" || arg == "--fault") {
      if (i + 1 >= argc) return usage(program, arg + ": needs a value");
      const std::string value = argv[++i];
      if (arg == "--message") {
        options.message_path = value;
      } else if (arg == "--fault") {
        bool found = false;
        for (const FaultName& f : kCoreFaults) {
          if (f.name == value) options.fault = f.value, found = true;
        }
        for (const FaultName& f : program.bus_faults) {
          if (f.name == value) options.bus_fault = f.value, found = true;
        }
        if (!found) return usage(program, "--fault: no such fault: " + value);
      } else {
        const auto n = number(value, UINT32_MAX);
        if (!n) return usage(program, arg + ": not a 32-bit number: " + value);
        (arg == "--status" ? options.status : options.irq_every) = static_cast<std::uint32_t>(*n);
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return usage(program, "unknown option: " + arg);
    } else if (positional == 0) {
      options.image = arg;
      ++positional;
    } else if (positional == 1) {
      const auto lines = number(arg, UINT64_MAX);
      if (!lines || *lines == 0) return usage(program, "LINES: not a positive number: " + arg);
      options.lines = *lines;
      ++positional;
    } else {
      return usage(program, "unexpected argument: " + arg);
    }
  }
  if (positional < 2) return usage(program, "needs IMAGE and LINES");
  return Parsed::run;
}

bool MessageStream::open(const Program& program, const std::string& path) {
  // The name is kept for the error that close() may print. With an empty path file_ stays null,
  // and put() still counts lines.
  path_ = path == "-" ? "stdout" : path;
  if (path == "-") {
    file_ = stdout;
  } else if (!path.empty()) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      std::fprintf(stderr, "%s: %s: cannot open: %s\n", program.tool, path.c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

void MessageStream::put(unsigned char byte) {
  // A failure is latched rather than reported, so the run goes on and close() gives a single
  // error.
  if (file_ != nullptr && std::fputc(byte, file_) == EOF) failed_ = true;
  if (byte == '\n') ++lines_;
}

bool MessageStream::close(const Program& program) {
  if (file_ != nullptr) {
    // Buffered bytes may fail only when flushed, so this comes before the verdict. stdout is
    // flushed but left open.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
    if (file_ != stdout && std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  if (failed_) std::fprintf(stderr, "%s: %s: write failed\n", program.tool, path_.c_str());
  return !failed_;
}

bool LineWatchdog::stalled(std::uint64_t lines) {
  ++cycles_;
  if (lines != seen_lines_) seen_lines_ = lines, last_line_at_ = cycles_;
  // After a line seen at cycle 500, the first true comes at cycle 1,000,501. Before the first line
  // the budget runs from cycle 0.
  return cycles_ - last_line_at_ > kCyclesPerLine;
}

void LineWatchdog::report(const Program& program) const {
  std::fprintf(stderr, "%s: no message line in %llu cycles after line %llu\n", program.tool,
               static_cast<unsigned long long>(kCyclesPerLine), static_cast<unsigned long long>(seen_lines_));
}

}  // namespace core_program
