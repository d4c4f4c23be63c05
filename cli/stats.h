// What a run did, in figures: counts of the machine and of the port
// streams, the instruction mix and an R3000 cycle estimate.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "thrice/machine.h"

namespace thrice {

// Retired instructions by operation, as Machine::operation_counts() gives
// them on either engine.
using OperationCounts = std::array<std::uint64_t, kOpCount>;

// The R3000 cycle estimate of a mix, from each operation's cycles in the
// table of facts: one per instruction; MULT and MULTU take 12, DIV and
// DIVU 35.
std::uint64_t cycle_estimate(const OperationCounts& counts);

// The operations that ran, most frequent first, ties by mnemonic.
std::vector<std::pair<std::string_view, std::uint64_t>> sorted_mix(const OperationCounts& counts);

// A figure for people: at most `decimals` places, with trailing zeros
// dropped ("203", "597.3", "1.25").
std::string decimal(double value, int decimals);

struct RunStats {
  Counters machine;  // instructions, exceptions by kind, interrupts
  std::uint64_t message_bytes = 0;
  std::uint64_t message_lines = 0;
  std::uint64_t console_bytes = 0;
  std::string stop_reason;
  double host_seconds = 0;
  // Instructions between the first LF (the banner's) and the last, per line.
  double instructions_per_line = 0;
  std::optional<OperationCounts> mix;
  std::string engine;       // the engine that ran: "interp" or "jit"
  std::string engine_note;  // why, or what ran on the interpreter instead ("" for nothing to say)
};

void write_stats_text(const RunStats& stats, std::ostream& out);
void write_stats_json(const RunStats& stats, std::ostream& out);

}  // namespace thrice
