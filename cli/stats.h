// What a run did, in figures: counts of the machine and of the port
// streams, the instruction mix and an R3000 cycle estimate.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "thrice/machine.h"

namespace thrice {

// Counts retired instructions by mnemonic.
class MixCounter final : public Observer {
 public:
  void on_event(const Event& event) override {
    if (event.kind == Event::Kind::Retired) ++counts_[static_cast<std::size_t>(event.op)];
  }
  const std::array<std::uint64_t, kOpCount>& counts() const { return counts_; }
  // One cycle per instruction; MULT and MULTU take 12, DIV and DIVU 35.
  std::uint64_t cycle_estimate() const;

 private:
  std::array<std::uint64_t, kOpCount> counts_{};
};

// Forwards events to two observers, so a trace and the mix can share a run.
class ObserverPair final : public Observer {
 public:
  ObserverPair(Observer* a, Observer* b) : a_(a), b_(b) {}
  void on_event(const Event& event) override {
    if (a_) a_->on_event(event);
    if (b_) b_->on_event(event);
  }

 private:
  Observer* a_;
  Observer* b_;
};

struct RunStats {
  Counters machine;  // instructions, exceptions by kind, interrupts
  std::uint64_t message_bytes = 0;
  std::uint64_t message_lines = 0;
  std::uint64_t console_bytes = 0;
  std::string stop_reason;
  double host_seconds = 0;
  // Instructions between the first LF (the banner's) and the last, per line.
  double instructions_per_line = 0;
  const MixCounter* mix = nullptr;
};

void write_stats_text(const RunStats& stats, std::ostream& out);
void write_stats_json(const RunStats& stats, std::ostream& out);

}  // namespace thrice
