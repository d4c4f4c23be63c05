#include "board_check.h"

#include <algorithm>

namespace thrice {

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;

std::uint64_t events_done(const Machine& machine) {
  return machine.counters().instructions + machine.counters().exceptions_total();
}
}  // namespace

bool BoardStreamCheck::port_byte(Port port, std::uint8_t byte) {
  if (port == Port::Console) {
    ++console_bytes_;
    return !done();
  }
  block_.push_back(static_cast<char>(byte));
  if (block_.size() >= kBlock && !flush()) return false;
  if (byte == kLineFeed) ++lines_;
  return !done();
}

std::uint64_t BoardStreamCheck::quiet_bytes() const {
  if (done()) return 0;
  return std::min(line_limit_ - lines_, console_limit_ - console_bytes_) - 1;
}

bool BoardStreamCheck::port_bytes(std::span<const PortByte> bytes) {
  // Written through a pointer into room made once: a push_back per byte
  // would cost more than the comparison.
  const std::size_t start = block_.size();
  block_.resize(start + bytes.size());
  char* next = block_.data() + start;
  if (PortByte::copy_message_bytes(bytes, next)) [[likely]] {
    next += bytes.size();
  } else {
    for (const PortByte& b : bytes) {
      if (b.port() == Port::Console) {
        ++console_bytes_;
      } else {
        *next++ = static_cast<char>(b.byte());
      }
    }
  }
  lines_ += count_line_feeds(std::string_view(block_.data() + start, static_cast<std::size_t>(next - (block_.data() + start))));
  block_.resize(static_cast<std::size_t>(next - block_.data()));
  if (block_.size() >= kBlock) flush();
  return !done();
}

bool BoardStreamCheck::port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) {
  if (!message_only) return port_bytes(records);
  block_.append(bytes);
  lines_ += count_line_feeds(bytes);
  if (block_.size() >= kBlock) flush();
  return !done();
}

bool BoardStreamCheck::flush() {
  if (!block_.empty() && !differs_) differs_ = !verifier_.feed(block_);
  block_.clear();
  return !differs_;
}

StopReason run_board_check(Machine& machine, BoardStreamCheck& check, const std::atomic<bool>* stop,
                           Progress& progress, const BoardCheckLimits& limits) {
  // Slices short enough to redraw the progress line several times a second,
  // in a sanitizer build too, and to hand a difference to the verifier soon
  // after the board stores it.
  constexpr std::uint64_t kSlice = std::uint64_t{1} << 20;
  machine.set_sink(&check);
  check.set_console_limit(limits.console_bytes);
  check.set_stalled(false);
  StopReason reason = StopReason::SinkStop;
  // The events done when the last new line was seen, at the end of a
  // slice: a stall is that many events with no LF after it.
  std::uint64_t lines_seen = check.lines();
  std::uint64_t line_mark = events_done(machine);
  for (;;) {
    if (check.line_limit_reached() || check.console_limit_reached() || check.differs()) {
      reason = StopReason::SinkStop;
      break;
    }
    if (stop != nullptr && stop->load()) {
      reason = StopReason::StopRequested;
      break;
    }
    const std::uint64_t now = machine.counters().instructions;
    const std::uint64_t events = events_done(machine);
    if (now >= limits.instructions) {
      reason = StopReason::InstructionLimit;
      break;
    }
    if (events >= limits.events) {
      reason = StopReason::EventLimit;
      break;
    }
    if (events - line_mark >= limits.line_events) {
      check.set_stalled(true);
      reason = StopReason::EventLimit;
      break;
    }
    RunLimits run;
    run.stop = stop;
    run.until = std::min(limits.instructions, now + kSlice);
    // An event budget also ends a slice in which a recurring fault lets no
    // instruction retire.
    run.events = std::min({kSlice, limits.events - events, limits.line_events - (events - line_mark)});
    reason = machine.run(run, nullptr);
    if (!check.flush()) continue;
    if (check.lines() != lines_seen) {
      lines_seen = check.lines();
      line_mark = events_done(machine);
    }
    progress.update(check.lines());
    if (reason != StopReason::InstructionLimit && reason != StopReason::EventLimit && reason != StopReason::SinkStop) {
      break;
    }
  }
  check.flush();
  machine.set_sink(nullptr);
  return reason;
}

}  // namespace thrice
