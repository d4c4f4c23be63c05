#include "board_check.h"

#include <algorithm>

namespace thrice {

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}  // namespace

bool BoardStreamCheck::port_byte(Port port, std::uint8_t byte) {
  if (port == Port::Console) {
    ++console_bytes_;
    return true;
  }
  block_.push_back(static_cast<char>(byte));
  if (block_.size() >= kBlock && !flush()) return false;
  if (byte == kLineFeed && ++lines_ >= line_limit_) return false;
  return true;
}

bool BoardStreamCheck::flush() {
  if (!block_.empty() && !differs_) differs_ = !verifier_.feed(block_);
  block_.clear();
  return !differs_;
}

StopReason run_board_check(Machine& machine, BoardStreamCheck& check, const std::atomic<bool>* stop,
                           Progress& progress) {
  // Slices short enough to redraw the progress line several times a second,
  // in a sanitizer build too.
  constexpr std::uint64_t kSlice = std::uint64_t{1} << 20;
  machine.set_sink(&check);
  StopReason reason = StopReason::SinkStop;
  while (!check.line_limit_reached() && !check.differs()) {
    if (stop != nullptr && stop->load()) {
      reason = StopReason::StopRequested;
      break;
    }
    RunLimits limits;
    limits.stop = stop;
    limits.until = machine.counters().instructions + kSlice;
    reason = machine.run(limits, nullptr);
    progress.update(check.lines());
    if (reason != StopReason::InstructionLimit && reason != StopReason::SinkStop) break;
  }
  check.flush();
  machine.set_sink(nullptr);
  if (check.line_limit_reached() || check.differs()) reason = StopReason::SinkStop;
  return reason;
}

}  // namespace thrice
