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

std::uint64_t BoardStreamCheck::quiet_bytes() const {
  if (differs_ || lines_ >= line_limit_) return 0;
  return line_limit_ - lines_ - 1;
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
  return !differs_ && lines_ < line_limit_;
}

bool BoardStreamCheck::port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) {
  if (!message_only) return port_bytes(records);
  block_.append(bytes);
  lines_ += count_line_feeds(bytes);
  if (block_.size() >= kBlock) flush();
  return !differs_ && lines_ < line_limit_;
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
