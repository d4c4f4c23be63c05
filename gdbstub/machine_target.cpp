#include "thrice/machine_target.h"

#include <algorithm>
#include <array>
#include <string>

#include "packet.h"
#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/hex.h"
#include "thrice/instruction.h"

namespace thrice {

bool MachineTarget::SinkTap::port_byte(Port port, std::uint8_t byte) {
  (port == Port::Message ? last_message : last_console) = byte;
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
    case gdb_reg::kEpc: return machine_.cop0(cop0::kEpc);
    case gdb_reg::kPrid: return machine_.cop0(cop0::kPrid);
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
    case gdb_reg::kEpc: machine_.set_cop0(cop0::kEpc, value); return true;
    // PRId is fixed; gdb writing back the value it read changes nothing.
    case gdb_reg::kPrid: return value == machine_.cop0(cop0::kPrid);
    default: return false;
  }
}

bool MachineTarget::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  if (machine_.read_memory(address, out)) return true;
  // The debugger reads a port as the last byte stored to it (0 before the
  // first), which the processor itself can never load: so gdb can compare
  // a watched port's value before and after a store. Anything else that is
  // not RAM cannot be read.
  std::vector<std::uint8_t> bytes(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    if (at == board::kMsgPort) {
      bytes[i] = tap_.last_message;
    } else if (at == board::kConsolePort) {
      bytes[i] = tap_.last_console;
    } else if (at >= board::kRamEnd || !machine_.read_memory(static_cast<std::uint32_t>(at), std::span(&bytes[i], 1))) {
      return false;
    }
  }
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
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

StopEvent MachineTarget::step(bool* entered_exception) {
  // One event, and when that was a branch, its delay slot too: gdb steps
  // over the pair as one instruction. The machine's step ignores
  // watchpoints, so a store is checked against them here.
  std::optional<std::uint32_t> watched;
  bool entered = false;  // the last event was an exception entry
  do {
    if (machine_.counters().instructions >= limits_.until) return end(StopReason::InstructionLimit);
    const Event event = machine_.step();
    store_tap_.on_event(event);
    if (tap_.stop_requested) return end(StopReason::SinkStop);
    if (event.stored && !watched) watched = first_watched_byte();
    entered = event.kind == Event::Kind::Exception;
  } while (machine_.in_delay_slot());
  // An exception taken at the boundary after the instruction belongs to
  // this step, as it does to gdb's own stepping (a breakpoint at the next
  // instruction, which the run meets only after the exception entry): the
  // step ends at the vector, before the handler's first instruction.
  if (!entered && !watched && exception_due() && machine_.counters().instructions < limits_.until) {
    store_tap_.on_event(machine_.step());
    if (tap_.stop_requested) return end(StopReason::SinkStop);
    entered = true;
  }
  if (entered_exception != nullptr) *entered_exception = entered;
  if (watched) return StopEvent{StopEvent::Kind::Watchpoint, *watched};
  return StopEvent{StopEvent::Kind::Stepped, 0};
}

bool MachineTarget::exception_due() const {
  const MachineConfig& config = machine_.config();
  const std::uint64_t count = machine_.counters().instructions;
  for (const InjectedFault& fault : config.faults) {
    if (fault.at == count) return true;
  }
  if ((machine_.cop0(cop0::kStatus) & cop0::kStatusIEc) == 0) return false;
  if (machine_.interrupt_pending()) return true;
  if (config.tick != 0 && count != 0 && count % config.tick == 0) return true;
  return std::find(config.irq_at.begin(), config.irq_at.end(), count) != config.irq_at.end();
}

std::vector<std::uint32_t> MachineTarget::next_pcs() const {
  const std::uint32_t at = shown_pc();
  std::array<std::uint8_t, 4> bytes{};
  if (!machine_.read_memory(at, bytes)) return {};
  const std::uint32_t word = load_be32(bytes.data());
  const Instruction insn(word);
  const Op op = decode(word);
  switch (facts(op).target) {
    case Target::Region: return {*fixed_target(op, insn, at)};
    case Target::Register: return {machine_.reg(insn.rs())};
    case Target::Offset: return {*fixed_target(op, insn, at), at + 8};
    case Target::None: return {at + 4};
  }
  return {at + 4};
}

bool MachineTarget::breakpoint_at(std::uint32_t address) const {
  return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

StopEvent MachineTarget::run(std::uint64_t max_instructions) {
  // gdb single-steps a MIPS target with a breakpoint where the instruction
  // leads and a continue. Such a continue starts with a step of its own, so
  // that an exception the instruction meets stops it at the vector, as a
  // step does, instead of running the whole handler inside gdb's step. A
  // continue with no breakpoint there runs handlers as they come.
  const std::vector<std::uint32_t> next = next_pcs();
  if (!std::any_of(next.begin(), next.end(), [&](std::uint32_t at) { return breakpoint_at(at); })) {
    return run_slice(max_instructions);
  }
  bool entered = false;
  // A store of this first instruction into a watched range is performed
  // without a stop, as a run that starts on it performs it.
  const StopEvent first = step(&entered);
  if (first.kind == StopEvent::Kind::Ended) return first;
  if (entered) return StopEvent{StopEvent::Kind::Stepped, 0};
  if (breakpoint_at(shown_pc())) return StopEvent{StopEvent::Kind::Breakpoint, shown_pc()};
  return run_slice(max_instructions);
}

StopEvent MachineTarget::run_slice(std::uint64_t max_instructions) {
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
    // A hazard sink that asked to stop: gdb sees a trap before the
    // instruction, as at a breakpoint, and continuing performs it.
    case StopReason::Hazard:
      return StopEvent{StopEvent::Kind::Breakpoint, shown_pc()};
    case StopReason::Watchpoint: {
      // The machine stops before the store, which is what gdb expects of
      // MIPS watchpoints: it reads the old value, steps, reads the new one.
      // On a port it reads the last byte stored there.
      store_tap_.address = machine_.watch_hit();
      store_tap_.size = machine_.watch_hit_length();
      return StopEvent{StopEvent::Kind::Watchpoint, first_watched_byte().value_or(machine_.watch_hit())};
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

namespace thrice {

namespace {

// "IEc=1": one field of a register, in decimal.
std::string field_text(const cop0::Field& field, std::uint32_t value) {
  return std::string(field.name) + "=" + std::to_string(field.get(value));
}

}  // namespace

std::vector<GdbTarget::MonitorCommand> MachineTarget::monitor_commands() const {
  static const std::string irq_summary =
      "the interrupt line: pending request, " + cop0::field_label(cop0::kStatus, cop0::kIEc.name) + ", requests to come";
  return {
      {"cop0", "the coprocessor 0 registers, their fields spelled out"},
      {"counters", "instructions retired and exceptions taken, by kind"},
      {"irq", irq_summary},
  };
}

std::optional<std::string> MachineTarget::run_monitor(std::string_view name) {
  if (name == "cop0") return cop0_text();
  if (name == "counters") return counters_text();
  if (name == "irq") return irq_text();
  return std::nullopt;
}

std::string MachineTarget::cop0_text() const {
  // The registers the board implements, under the trace's names, with
  // their fields: Status's KU/IE stack level by level and CU0, Cause
  // decoded, any other register's fields lowest first.
  constexpr std::size_t kNameWidth = 12;
  std::string out;
  for (const cop0::Register& r : cop0::kRegisters) {
    const std::string_view name = r.name();
    const std::uint32_t value = machine_.cop0(r.number);
    out.append(name).append(kNameWidth - name.size(), ' ').append(hex(value));
    if (r.number == cop0::kStatus) {
      // The KU/IE stack level by level, current first, each as KU then IE.
      const auto& stack = cop0::kStatusStackFields;
      for (std::size_t level = 0; level < stack.size(); level += cop0::kStackLevelBits) {
        out += "  " + field_text(stack[level + 1], value) + " " + field_text(stack[level], value);
      }
      out += "  " + field_text(cop0::kCU0, value);
    } else if (r.number == cop0::kCause) {
      const auto code = static_cast<ExcCode>(cop0::kExcCode.get(value));
      out += "  " + field_text(cop0::kBD, value) + " " + field_text(cop0::kCE, value) + " " +
             std::string(cop0::kIP.name) + "=" + gdb::hex_number(cop0::kIP.get(value)) + " " +
             field_text(cop0::kExcCode, value);
      const std::string_view kind = exc_name(code);
      if (!kind.empty()) out.append(" (").append(kind).append(")");
    } else if (!r.fields.empty()) {
      out += ' ';
      for (const cop0::Field& f : r.fields) out += " " + field_text(f, value);
    }
    out += '\n';
  }
  return out;
}

std::string MachineTarget::counters_text() const {
  const Counters& counters = machine_.counters();
  std::string out = "instructions retired " + std::to_string(counters.instructions) + "\n";
  out += "exceptions taken     " + std::to_string(counters.exceptions_total());
  for (ExcCode code : kExcCodes) {
    const std::uint64_t count = counters.exceptions[static_cast<std::size_t>(code)];
    if (count != 0) out.append(" ").append(exc_name(code)).append("=").append(std::to_string(count));
  }
  return out + "\n";
}

std::string MachineTarget::irq_text() const {
  const MachineConfig& config = machine_.config();
  const std::uint64_t count = machine_.counters().instructions;
  const bool enabled = (machine_.cop0(cop0::kStatus) & cop0::kStatusIEc) != 0;
  const std::string line = cop0::field_label(cop0::kCause, "IP2");
  const std::string gate = cop0::field_label(cop0::kStatus, cop0::kIEc.name);
  std::string out = "request     ";
  if (!machine_.interrupt_pending()) {
    out += "none pending\n";
  } else {
    out += "pending (" + line + (enabled ? "); taken before the next instruction\n" : "); waits for " + gate + "\n");
  }
  constexpr std::size_t kLabelWidth = 12;
  out += gate + std::string(kLabelWidth - gate.size(), ' ') + (enabled ? "1" : "0") + "\n";
  out += "tick        ";
  if (config.tick == 0) {
    out += "off\n";
  } else {
    out += "every " + std::to_string(config.tick) + " instructions; the next after instruction " +
           std::to_string((count / config.tick + 1) * config.tick) + "\n";
  }
  // Requests at given counts that the run has not reached yet.
  constexpr std::size_t kShown = 8;
  std::vector<std::uint64_t> ahead;
  for (std::uint64_t at : config.irq_at) {
    if (at > count) ahead.push_back(at);
  }
  std::sort(ahead.begin(), ahead.end());
  out += "irq-at      ";
  if (ahead.empty()) out += "none to come";
  for (std::size_t i = 0; i < ahead.size() && i < kShown; ++i) out += (i == 0 ? "" : ", ") + std::to_string(ahead[i]);
  if (ahead.size() > kShown) out += " and " + std::to_string(ahead.size() - kShown) + " more";
  return out + "\n";
}

}  // namespace thrice
