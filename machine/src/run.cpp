// The run loop: the boundary checks, the interrupt and fault schedule and
// the horizon up to which the loop may run without them, around the
// interpreter and the translated blocks.
#include <algorithm>

#include "interpreter.h"
#include "jit/translator.h"
#include "thrice/machine.h"

namespace thrice {

namespace {

constexpr std::uint32_t kPollMask = 0xFFF;  // poll the stop flag every 4096 steps
constexpr std::uint64_t kPollSlack = 256;   // how far translated code may run past a poll
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Makes the interrupt requests due at the current count (once per count,
// however many boundaries share it) and finds the next count at which the
// schedule has something to do, so that the boundaries between are free.
void Machine::schedule() {
  State& s = state_;
  lower_horizon();
  const std::uint64_t now = s.counters.instructions;
  if (s.scheduled_at != now) {
    s.scheduled_at = now;
    if (config_.tick != 0 && now == s.next_tick) {
      s.irq_pending = true;
      s.next_tick += config_.tick;
    }
    while (s.next_irq < config_.irq_at.size() && config_.irq_at[s.next_irq] <= now) {
      if (config_.irq_at[s.next_irq] == now) s.irq_pending = true;
      ++s.next_irq;
    }
  }
  while (s.next_fault < config_.faults.size() && config_.faults[s.next_fault].at < now) ++s.next_fault;
  s.next_event = kNever;
  if (config_.tick != 0) s.next_event = std::min(s.next_event, s.next_tick);
  if (s.next_irq < config_.irq_at.size()) s.next_event = std::min(s.next_event, config_.irq_at[s.next_irq]);
  if (s.next_fault < config_.faults.size()) s.next_event = std::min(s.next_event, config_.faults[s.next_fault].at);
}

// The exceptions and interrupts due at this boundary, before the next
// instruction; true when one was taken.
bool Machine::boundary(Event* event) {
  State& s = state_;
  if (s.counters.instructions >= s.next_event) {
    schedule();
    // An injected fault wins over an interrupt made at the same boundary;
    // the interrupt waits, since the handler runs with interrupts off.
    if (s.next_fault < config_.faults.size() && config_.faults[s.next_fault].at == s.counters.instructions) {
      const ExcCode kind = config_.faults[s.next_fault++].kind;
      schedule();
      take_injected(kind, event);
      return true;
    }
  }
  if (s.irq_pending && (s.status & cop0::kStatusIEc)) {
    s.irq_pending = false;
    take_exception(ExcCode::Int, std::nullopt, 0, event);
    return true;
  }
  return false;
}

Machine::Outcome Machine::advance(Event* event) {
  // Only the first advance of a run may pass the breakpoint it starts on;
  // once an exception has moved the pc, a breakpoint at the vector counts.
  const bool resuming = skip_breakpoint_;
  skip_breakpoint_ = false;
  if (boundary(event)) return Outcome::Exception;
  return tracked() ? instruction<true, true>(event, resuming) : instruction<true>(event, resuming);
}

// The one run loop. The checks made at a boundary (the schedule, the sink's
// stop, the limits, the stop flag, exceptions and interrupts due) are made
// once the count reaches check_at_, the horizon. Unobserved, the horizon
// is the next count at which something acts, and whatever can change that
// sooner (an exception, a port store the sink stops at, a write to Status,
// an interrupt request) lowers it to the current count. Observed, the
// horizon is one instruction: every boundary is checked, and every event
// is recorded and handed to the observer, with breakpoints and watchpoints
// in force.
template <bool kObserved, bool kCounting, bool kTracked>
StopReason Machine::run_loop(const RunLimits& limits, Observer* observer) {
  State& s = state_;
  Event event;
  Event* const record = kObserved ? &event : nullptr;
  std::uint64_t poll_at = limits.stop != nullptr ? s.counters.instructions : kNever;
  std::uint32_t polls = 0;
  const std::uint64_t first_count = s.counters.instructions;
  const std::uint64_t first_exceptions = limits.events != 0 ? s.counters.exceptions_total() : 0;
  std::uint64_t budget_end = kNever;
  lower_horizon();
  std::uint64_t events_at = 0;
  // A run that starts on a breakpoint runs that instruction: the debugger
  // stopped there already (advance() lets only the first one pass).
  if constexpr (kObserved) skip_breakpoint_ = true;
  bool resuming = false;
  // The observed path's step is done: the sink has every byte of it before
  // the observer sees it.
  const auto observed = [&] {
    if (ports_.length != 0 && !drain_ports()) stop_for_sink();
    if (observer != nullptr) observer->on_event(event);
  };
  // After a translated block hands back an instruction it does not take,
  // the interpreter takes that one before translated code runs again.
  bool interpret = false;
  for (;;) {
    if (s.counters.instructions >= check_at_) [[unlikely]] {
      if (s.counters.instructions >= s.next_event) schedule();
      if (sink_stop_) {
        sink_stop_ = false;
        return StopReason::SinkStop;
      }
      const std::uint64_t now = s.counters.instructions;
      if (now >= limits.until) return StopReason::InstructionLimit;
      if (limits.events != 0) {
        // Every event is an instruction retired or an exception taken, so
        // the budget left is counted in instructions until the next
        // exception, which comes back here.
        const std::uint64_t used = (now - first_count) + (s.counters.exceptions_total() - first_exceptions);
        if (used >= limits.events) return StopReason::EventLimit;
        budget_end = now + (limits.events - used);
      }
      // Poll by count, and by checks made, for a fault that recurs without
      // ever retiring an instruction.
      if (limits.stop != nullptr && (now >= poll_at || (++polls & kPollMask) == 0)) {
        poll_at = now + kPollMask + 1;
        if (limits.stop->load(std::memory_order_relaxed)) return StopReason::StopRequested;
      }
      if constexpr (kObserved) {
        event = Event{};
        resuming = skip_breakpoint_;
        skip_breakpoint_ = false;
      }
      if (boundary(record)) {
        if constexpr (kObserved) observed();
        continue;
      }
      events_at = std::min({limits.until, s.next_event, budget_end});
      check_at_ = kObserved ? now + 1 : std::min(events_at, poll_at);
    }
    if constexpr (kObserved) {
      const Outcome outcome = instruction<true, kTracked>(&event, resuming);
      if (outcome == Outcome::Breakpoint) return StopReason::Breakpoint;
      if (outcome == Outcome::Watchpoint) return StopReason::Watchpoint;
      if (outcome == Outcome::Hazard) return StopReason::Hazard;
      if (counting_ && outcome == Outcome::Retired) ++op_counts_[static_cast<std::size_t>(event.op)];
      observed();
      continue;
    }
    // Translated blocks run only up to the horizon: each one runs whole
    // only when it ends at or before it. The stop flag is no event of the
    // guest, so blocks may pass its poll by a little rather than leave the
    // steps before it to the interpreter. Translated code keeps no
    // pipeline state: hazard runs are interpreted, and in a load-delay run
    // the instruction after a load the interpreter ran is interpreted too.
    if ((!kTracked || (hazard_sink_ == nullptr && s.pipeline.load_reg == 0)) && jit_.get() != nullptr &&
        !interpret) {
      const std::uint64_t horizon =
          check_at_ == poll_at ? std::min(events_at, poll_at + kPollSlack) : check_at_;
      if (jit_->run(horizon) == jit::Exit::Ran) continue;
      interpret = true;
      continue;
    }
    interpret = false;
    if constexpr (kCounting) {
      // The recording form names the operation; without observers or
      // debug points it does what the fast form does.
      Event retired;
      const Outcome outcome = instruction<true, kTracked>(&retired, false);
      if (outcome == Outcome::Retired) ++op_counts_[static_cast<std::size_t>(retired.op)];
      if (kTracked && outcome == Outcome::Hazard) return StopReason::Hazard;
    } else if (instruction<false, kTracked>(nullptr, false) == Outcome::Hazard) {
      return StopReason::Hazard;
    }
  }
}

StopReason Machine::run(const RunLimits& limits, Observer* observer) {
  // A copy makes its own translator when it first runs.
  if (jit_.wanted() && jit_.get() == nullptr) jit_.make(*this, counting_);
  if (!drain_ports()) stop_for_sink();
  const bool observed = observer != nullptr || !breakpoints_.empty() || !watchpoints_.empty();
  StopReason reason;
  if (tracked()) {
    reason = observed    ? run_loop<true, false, true>(limits, observer)
             : counting_ ? run_loop<false, true, true>(limits, nullptr)
                         : run_loop<false, false, true>(limits, nullptr);
  } else {
    reason = observed    ? run_loop<true, false, false>(limits, observer)
             : counting_ ? run_loop<false, true, false>(limits, nullptr)
                         : run_loop<false, false, false>(limits, nullptr);
  }
  if (!drain_ports()) stop_for_sink();
  return reason;
}

Event Machine::step() {
  Event event;
  skip_breakpoint_ = true;
  hazard_stops_ = false;
  advance(&event);
  hazard_stops_ = true;
  if (counting_ && event.kind == Event::Kind::Retired) ++op_counts_[static_cast<std::size_t>(event.op)];
  if (!drain_ports()) stop_for_sink();
  return event;
}

}  // namespace thrice
