/*
 * Turns the figures of a finished run into a text report for people and a JSON object for
 * programs. Both writers read the same RunStats and share the cycle sum and the sorted mix. Both
 * leave out the mix and the cycles when no mix was gathered, and the engine when its name is
 * empty. The text report shortens its numbers; the JSON keeps six decimals and escapes its
 * strings.
 */
#include "stats.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace thrice {

namespace {

// Fixed notation without an exponent: 0.5 gives 0.500000, and a time under half a microsecond
// gives 0.000000.
std::string json_number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xc3 would be negative there and
    // pass for a control character.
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

std::uint64_t cycle_estimate(const OperationCounts& counts) {
  std::uint64_t cycles = 0;
  // The index is the operation's number in both tables. Ten one-cycle operations and two DIV give
  // 10 + 2 * 35 = 80.
  for (std::size_t i = 0; i < counts.size(); ++i) cycles += counts[i] * kOpFacts[i].cycles;
  return cycles;
}

std::vector<std::pair<std::string_view, std::uint64_t>> sorted_mix(const OperationCounts& counts) {
  std::vector<std::pair<std::string_view, std::uint64_t>> mix;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] != 0) mix.emplace_back(mnemonic(static_cast<Op>(i)), counts[i]);
  }
  // std::sort is not stable, so equal counts need the mnemonic to come out in the same order each
  // time.
  std::sort(mix.begin(), mix.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return mix;
}

std::string decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // Without a point no zero may go, or 200 at 0 decimals would become 20. With one, 1.250 gives
  // 1.25, and 203.00 loses its zeros and then the point.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

namespace {
// Host time in ms below a second (to the microsecond below 10 ms, else to
// a tenth), in s to the millisecond above.
std::string host_time(double seconds) {
  if (seconds < 0.01) return decimal(seconds * 1e3, 3) + " ms";
  if (seconds < 1) return decimal(seconds * 1e3, 1) + " ms";
  return decimal(seconds, 3) + " s";
}
}  // namespace

void write_stats_text(const RunStats& s, std::ostream& out) {
  out << "stopped:        " << s.stop_reason << '\n';
  if (!s.engine.empty()) out << "engine:         " << s.engine << (s.engine_note.empty() ? "" : " (" + s.engine_note + ")") << '\n';
  out << "instructions:   " << s.machine.instructions << '\n'
      << "message:        " << s.message_bytes << " bytes, " << s.message_lines << " lines\n"
      << "console:        " << s.console_bytes << " bytes\n"
      << "interrupts:     " << s.machine.interrupts() << '\n'
      << "exceptions:    ";
  bool any = false;
  for (ExcCode code : kExcCodes) {
    // Interrupts have their own line above, so Int is left out here; the JSON object skips no
    // code.
    if (code == ExcCode::Int || s.machine.exceptions[static_cast<std::size_t>(code)] == 0) continue;
    out << ' ' << exc_name(code) << '=' << s.machine.exceptions[static_cast<std::size_t>(code)];
    any = true;
  }
  out << (any ? "\n" : " none\n");
  if (s.message_lines > 1) out << "per line:       " << decimal(s.instructions_per_line, 2) << " instructions\n";
  if (s.mix) {
    out << "cycles (R3000): " << cycle_estimate(*s.mix) << '\n' << "mix:           ";
    for (const auto& [name, count] : sorted_mix(*s.mix)) out << ' ' << name << '=' << count;
    out << '\n';
  }
  out << "host:           " << host_time(s.host_seconds);
  // The guard keeps a zero time out of the division. 50,000,000 instructions in 2 s give 25 M
  // instructions/s.
  if (s.host_seconds > 0) out << ", " << decimal(s.machine.instructions / s.host_seconds / 1e6, 1) << " M instructions/s";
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
  if (s.mix) {
    out << "  \"cycles_estimate\": " << cycle_estimate(*s.mix) << ",\n  \"mix\": {";
    sep = "";
    for (const auto& [name, count] : sorted_mix(*s.mix)) {
      out << sep << json_string(name) << ": " << count;
      sep = ", ";
    }
    out << "},\n";
  }
  if (!s.engine.empty()) {
    out << "  \"engine\": " << json_string(s.engine) << ",\n";
    if (!s.engine_note.empty()) out << "  \"engine_note\": " << json_string(s.engine_note) << ",\n";
  }
  // These two members are written in every case and come last, so the optional ones above can each
  // end in a comma.
  out << "  \"stop_reason\": " << json_string(s.stop_reason) << ",\n"
      << "  \"host_seconds\": " << json_number(s.host_seconds) << "\n"
      << "}\n";
}

}  // namespace thrice
