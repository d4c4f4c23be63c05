#include "stats.h"

#include <cstdio>
#include <string>

namespace thrice {

namespace {
constexpr std::uint64_t kMultCycles = 12;
constexpr std::uint64_t kDivCycles = 35;

std::string json_number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      // JSON allows no raw control character in a string; a file name in a
      // stop reason may hold one.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}
}  // namespace

std::uint64_t MixCounter::cycle_estimate() const {
  std::uint64_t cycles = 0;
  for (std::size_t i = 0; i < counts_.size(); ++i) {
    const Op op = static_cast<Op>(i);
    const std::uint64_t each = (op == Op::Mult || op == Op::Multu) ? kMultCycles
                               : (op == Op::Div || op == Op::Divu) ? kDivCycles
                                                                   : 1;
    cycles += counts_[i] * each;
  }
  return cycles;
}

void write_stats_text(const RunStats& s, std::ostream& out) {
  out << "stopped:        " << s.stop_reason << '\n'
      << "instructions:   " << s.machine.instructions << '\n'
      << "message:        " << s.message_bytes << " bytes, " << s.message_lines << " lines\n"
      << "console:        " << s.console_bytes << " bytes\n"
      << "interrupts:     " << s.machine.interrupts() << '\n'
      << "exceptions:    ";
  bool any = false;
  for (ExcCode code : kExcCodes) {
    if (code == ExcCode::Int || s.machine.exceptions[static_cast<std::size_t>(code)] == 0) continue;
    out << ' ' << exc_name(code) << '=' << s.machine.exceptions[static_cast<std::size_t>(code)];
    any = true;
  }
  out << (any ? "\n" : " none\n");
  if (s.message_lines > 1) out << "per line:       " << json_number(s.instructions_per_line) << " instructions\n";
  if (s.mix != nullptr) {
    out << "cycles (R3000): " << s.mix->cycle_estimate() << '\n' << "mix:           ";
    for (std::size_t i = 0; i < s.mix->counts().size(); ++i) {
      if (s.mix->counts()[i] != 0) out << ' ' << mnemonic(static_cast<Op>(i)) << '=' << s.mix->counts()[i];
    }
    out << '\n';
  }
  out << "host:           " << json_number(s.host_seconds) << " s";
  if (s.host_seconds > 0) out << ", " << json_number(s.machine.instructions / s.host_seconds / 1e6) << " M instructions/s";
  out << '\n';
}

void write_stats_json(const RunStats& s, std::ostream& out) {
  out << "{\n"
      << "  \"instructions\": " << s.machine.instructions << ",\n"
      << "  \"message_bytes\": " << s.message_bytes << ",\n"
      << "  \"message_lines\": " << s.message_lines << ",\n"
      << "  \"console_bytes\": " << s.console_bytes << ",\n"
      << "  \"exceptions\": {";
  const char* sep = "";
  for (ExcCode code : kExcCodes) {
    out << sep << json_string(exc_name(code)) << ": " << s.machine.exceptions[static_cast<std::size_t>(code)];
    sep = ", ";
  }
  out << "},\n"
      << "  \"exceptions_total\": " << s.machine.exceptions_total() << ",\n"
      << "  \"interrupts\": " << s.machine.interrupts() << ",\n"
      << "  \"instructions_per_line\": " << json_number(s.instructions_per_line) << ",\n";
  if (s.mix != nullptr) {
    out << "  \"cycles_estimate\": " << s.mix->cycle_estimate() << ",\n  \"mix\": {";
    sep = "";
    for (std::size_t i = 0; i < s.mix->counts().size(); ++i) {
      if (s.mix->counts()[i] == 0) continue;
      out << sep << json_string(mnemonic(static_cast<Op>(i))) << ": " << s.mix->counts()[i];
      sep = ", ";
    }
    out << "},\n";
  }
  out << "  \"stop_reason\": " << json_string(s.stop_reason) << ",\n"
      << "  \"host_seconds\": " << json_number(s.host_seconds) << "\n"
      << "}\n";
}

}  // namespace thrice
