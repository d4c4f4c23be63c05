// Coprocessor 0: its registers as MFC0 and MTC0 and a debugger see them,
// and the exception entry that every fault and interrupt shares.
#include "thrice/machine.h"

namespace thrice {

std::uint32_t Machine::cop0(unsigned index) const {
  switch (index) {
    case cop0::kBadVAddr: return state_.badvaddr;
    case cop0::kStatus: return state_.status;
    case cop0::kCause: return state_.cause | (state_.irq_pending ? cop0::kCauseIP2 : 0);
    case cop0::kEpc: return state_.epc;
    case cop0::kPrid: return board::kPrid;
    default: return 0;
  }
}

void Machine::set_cop0(unsigned index, std::uint32_t value) {
  if (const cop0::Register* r = cop0::find_register(index)) store_cop0(index, value, r->debugger_bits);
}

void Machine::write_cop0(unsigned index, std::uint32_t value) {
  if (const cop0::Register* r = cop0::find_register(index)) store_cop0(index, value, r->program_bits);
}

void Machine::store_cop0(unsigned index, std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t merged = (cop0(index) & ~mask) | (value & mask);
  switch (index) {
    case cop0::kBadVAddr: state_.badvaddr = merged; break;
    case cop0::kStatus: state_.status = merged; break;
    case cop0::kCause:
      state_.cause = merged & ~cop0::kCauseIP2;
      state_.irq_pending = (merged & cop0::kCauseIP2) != 0;
      break;
    case cop0::kEpc: state_.epc = merged; break;
    default: break;  // PRId is fixed; the rest are not on the board
  }
}

void Machine::raise(ExcCode code, std::optional<std::uint32_t> badvaddr, unsigned ce) {
  State& s = state_;
  // The victim is the instruction at pc; in a delay slot EPC names the
  // branch, so that resuming runs the branch again.
  s.epc = s.delay_slot ? s.pc - 4 : s.pc;
  s.cause = (s.cause & cop0::kCauseSoftwareIP) | cop0::kBD.put(s.delay_slot ? 1 : 0) | cop0::kCE.put(ce) |
            cop0::kExcCode.put(static_cast<std::uint32_t>(code));
  if (badvaddr) s.badvaddr = *badvaddr;
  s.status = cop0::push_stack(s.status);  // kernel mode, interrupts off
  ++s.counters.exceptions[static_cast<std::size_t>(code)];
  s.pc = board::kExceptionVector;
  s.npc = s.pc + 4;
  s.delay_slot = false;
  // The entry empties the pipeline: the load before the victim has
  // completed, and no MFHI or MFLO window stays open.
  s.pipeline = Pipeline{};
  lower_horizon();
}

void Machine::take_exception(ExcCode code, std::optional<std::uint32_t> badvaddr, unsigned ce, Event* event) {
  if (event) {
    event->kind = Event::Kind::Exception;
    event->count = state_.counters.instructions;
    event->pc = state_.pc;
    event->exc = code;
  }
  raise(code, badvaddr, ce);
  if (event) {
    event->epc = state_.epc;
    event->cause = cop0(cop0::kCause);
    event->badvaddr = state_.badvaddr;
  }
}

// An exception the user asked for. An injected address error names the
// victim's own address in BadVAddr.
void Machine::take_injected(ExcCode kind, Event* event) {
  const bool address_error = kind == ExcCode::AdEL || kind == ExcCode::AdES;
  take_exception(kind, address_error ? std::optional(state_.pc) : std::nullopt, 0, event);
}

}  // namespace thrice
