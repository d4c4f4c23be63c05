#include "thrice/machine_target.h"

#include <algorithm>

namespace thrice {

bool MachineTarget::SinkTap::port_byte(Port port, std::uint8_t byte) {
  const bool more = next_ == nullptr || next_->port_byte(port, byte);
  if (!more) stop_requested = true;
  return more;
}

void MachineTarget::StoreTap::on_event(const Event& event) {
  if (event.stored) {
    address = event.store_address;
    size = event.store_size;
  }
  if (next != nullptr) next->on_event(event);
}

MachineTarget::MachineTarget(Machine& machine, PortSink* sink, const RunLimits& limits, Observer* observer)
    : machine_(machine), tap_(sink), limits_(limits), observer_(observer) {
  store_tap_.next = observer;
  machine_.set_sink(&tap_);
}

MachineTarget::~MachineTarget() {
  for (std::uint32_t address : breakpoints_) machine_.remove_breakpoint(address);
  for (const auto& [address, length] : watchpoints_) machine_.remove_watchpoint(address, length);
  machine_.set_sink(tap_.next_);
}

std::uint32_t MachineTarget::shown_pc() const {
  // The branch sits just before its delay slot.
  return machine_.in_delay_slot() ? machine_.pc() - 4 : machine_.pc();
}

std::optional<std::uint32_t> MachineTarget::read_register(int regno) {
  if (regno >= 0 && regno < gdb_reg::kGprCount) return machine_.reg(static_cast<unsigned>(regno));
  switch (regno) {
    case gdb_reg::kStatus: return machine_.cop0(cop0::kStatus);
    case gdb_reg::kLo: return machine_.lo();
    case gdb_reg::kHi: return machine_.hi();
    case gdb_reg::kBadVAddr: return machine_.cop0(cop0::kBadVAddr);
    case gdb_reg::kCause: return machine_.cop0(cop0::kCause);
    case gdb_reg::kPc: return shown_pc();
    default: return std::nullopt;
  }
}

bool MachineTarget::write_register(int regno, std::uint32_t value) {
  if (regno >= 0 && regno < gdb_reg::kGprCount) {
    machine_.set_reg(static_cast<unsigned>(regno), value);  // r0 stays 0
    return true;
  }
  switch (regno) {
    case gdb_reg::kStatus: machine_.set_cop0(cop0::kStatus, value); return true;
    case gdb_reg::kLo: machine_.set_lo(value); return true;
    case gdb_reg::kHi: machine_.set_hi(value); return true;
    case gdb_reg::kBadVAddr: machine_.set_cop0(cop0::kBadVAddr, value); return true;
    case gdb_reg::kCause: machine_.set_cop0(cop0::kCause, value); return true;
    case gdb_reg::kPc:
      // gdb writes every register back after changing one. Writing the pc it
      // was shown must not move execution: in a delay slot it names the
      // branch, which has already run.
      if (value != shown_pc()) machine_.set_pc(value);
      return true;
    default: return false;
  }
}

bool MachineTarget::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  return machine_.read_memory(address, out);
}

bool MachineTarget::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  return machine_.write_memory(address, bytes);
}

bool MachineTarget::set_breakpoint(std::uint32_t address) {
  if (std::find(breakpoints_.begin(), breakpoints_.end(), address) == breakpoints_.end()) {
    breakpoints_.push_back(address);
    machine_.add_breakpoint(address);
  }
  return true;
}

bool MachineTarget::clear_breakpoint(std::uint32_t address) {
  std::erase(breakpoints_, address);
  machine_.remove_breakpoint(address);
  return true;
}

bool MachineTarget::set_watchpoint(std::uint32_t address, std::uint32_t length) {
  watchpoints_.emplace_back(address, length);
  machine_.add_watchpoint(address, length);
  return true;
}

bool MachineTarget::clear_watchpoint(std::uint32_t address, std::uint32_t length) {
  const auto it = std::find(watchpoints_.begin(), watchpoints_.end(), std::pair{address, length});
  if (it == watchpoints_.end()) return false;
  watchpoints_.erase(it);
  machine_.remove_watchpoint(address, length);
  return true;
}

StopEvent MachineTarget::end(StopReason reason) {
  end_reason_ = reason;
  return StopEvent{StopEvent::Kind::Ended, 0};
}

StopEvent MachineTarget::resume(ResumeKind kind, std::uint64_t max_instructions) {
  if (limits_.stop != nullptr && limits_.stop->load()) return end(StopReason::StopRequested);
  if (machine_.counters().instructions >= limits_.until) return end(StopReason::InstructionLimit);
  tap_.stop_requested = false;
  return kind == ResumeKind::Step ? step() : run(max_instructions);
}

StopEvent MachineTarget::step() {
  // One event, and when that was a branch, its delay slot too: gdb steps
  // over the pair as one instruction. The machine's step ignores
  // watchpoints, so a store is checked against them here.
  std::optional<std::uint32_t> watched;
  do {
    if (machine_.counters().instructions >= limits_.until) return end(StopReason::InstructionLimit);
    const Event event = machine_.step();
    store_tap_.on_event(event);
    if (tap_.stop_requested) return end(StopReason::SinkStop);
    if (event.stored && !watched) watched = first_watched_byte();
  } while (machine_.in_delay_slot());
  if (watched) return StopEvent{StopEvent::Kind::Watchpoint, *watched};
  return StopEvent{StopEvent::Kind::Stepped, 0};
}

StopEvent MachineTarget::run(std::uint64_t max_instructions) {
  const std::uint64_t count = machine_.counters().instructions;
  const std::uint64_t slice_end = count + std::min(max_instructions, limits_.until - count);
  // The slice also ends after as many events, so that a run which takes
  // exceptions without retiring an instruction (a fault that recurs in the
  // exception entry) still comes back to the stub and sees the debugger.
  const StopReason reason =
      machine_.run(RunLimits{slice_end, limits_.stop, std::max<std::uint64_t>(max_instructions, 1)}, observer_);
  // The sink's request wins: the store that reached a limit may also have
  // hit a watchpoint, and the run must end where it would without gdb.
  if (tap_.stop_requested) return end(StopReason::SinkStop);
  switch (reason) {
    case StopReason::InstructionLimit:
      if (machine_.counters().instructions >= limits_.until) return end(reason);
      return StopEvent{StopEvent::Kind::SliceDone, 0};
    case StopReason::EventLimit:
      return StopEvent{StopEvent::Kind::SliceDone, 0};
    case StopReason::StopRequested:
      return end(reason);
    case StopReason::SinkStop:
      return end(reason);
    case StopReason::Breakpoint:
      return StopEvent{StopEvent::Kind::Breakpoint, shown_pc()};
    case StopReason::Watchpoint: {
      // The machine stops before the store, which is what gdb expects of
      // MIPS watchpoints: it reads the old value, steps, reads the new one.
      // A port cannot be read, so there the store is performed first and
      // the stop reported after it.
      store_tap_.address = machine_.watch_hit();
      store_tap_.size = machine_.watch_hit_length();
      const std::uint32_t watched = first_watched_byte().value_or(machine_.watch_hit());
      std::uint8_t probe = 0;
      if (!machine_.read_memory(watched, std::span(&probe, 1))) return step();
      return StopEvent{StopEvent::Kind::Watchpoint, watched};
    }
  }
  return end(reason);
}

std::optional<std::uint32_t> MachineTarget::first_watched_byte() const {
  // gdb matches the reported address against its watched ranges, so a word
  // store that begins below a watched byte reports that byte.
  const std::uint64_t store_begin = store_tap_.address;
  const std::uint64_t store_end = store_begin + store_tap_.size;
  std::optional<std::uint64_t> first;
  for (const auto& [address, length] : watchpoints_) {
    const std::uint64_t begin = address;
    const std::uint64_t end = begin + std::max<std::uint32_t>(length, 1);
    if (begin < store_end && store_begin < end) first = std::min(first.value_or(end), std::max(begin, store_begin));
  }
  if (!first) return std::nullopt;
  return static_cast<std::uint32_t>(*first);
}

}  // namespace thrice
