// The comparison of a core's records with the board's events: each check
// steps the model by one event and names the first field that differs.
#include "compare.h"

#include <memory>

#include "thrice/instruction.h"
#include "report.h"
#include "versions.h"

using thrice::Event;

namespace thrice::kit {

namespace {

// Whether a port byte's time on the bus is later than the cycle (or, for a
// testbench that does not pass its clock, the retirement) of its store.
bool late(const thrice_cosim& c, const BusByte& b) {
  return c.clocked ? c.cycle > b.cycle : c.machine.counters().instructions > b.count;
}

// After a retirement: the port bytes its store made against those that
// reached the bus before it retired, in order; and a waiting byte whose
// window has run out. "" when all is well.
std::string settle_early(thrice_cosim& c) {
  std::deque<BusByte>& pending = c.streams.pending;
  while (!c.early.empty() && !pending.empty()) {
    const BusByte& b = pending.front();
    const BusByte& x = c.early.front();
    if (b.port != x.port) {
      return store_where(b) + ": bus: port of byte " + byte_text(b.byte) + ": expected " + port_text(b.port) +
             ", found " + port_text(x.port) + " (on the bus before the store retired)";
    }
    if (b.byte != x.byte) {
      return store_where(b) + ": bus: " + port_text(b.port) + " byte: expected " + byte_text(b.byte) + ", found " +
             byte_text(x.byte) + " (on the bus before the store retired)";
    }
    c.last_bus = b;
    pending.pop_front();
    c.early.pop_front();
  }
  const std::uint64_t retired = c.machine.counters().instructions;
  if (!c.early.empty() && retired - c.early.front().count > c.bus_window) {
    return early_unmatched(c, "within " + std::to_string(c.bus_window) + " retirements");
  }
  return {};
}

// How a check that fails ends: the message and the report on the handle,
// and with THRICE_COSIM_HOLD_ON_MISMATCH the model put back as it was
// before the check's event, so that it waits there for a corrected record.
class Outcome {
 public:
  explicit Outcome(thrice_cosim* cosim)
      : cosim_(cosim), hold_((cosim->options.options & THRICE_COSIM_HOLD_ON_MISMATCH) != 0) {
    if (hold_) before_ = std::make_unique<Before>(take_before(*cosim));
  }

  thrice_cosim_status mismatch(std::string text) {
    const thrice_cosim_status status = kit::mismatch(cosim_, std::move(text), hold_);
    put_back_if_held();
    return status;
  }

  // The program, not the core, is at fault where the architecture leaves
  // the result open: the hazard the event met, before any comparison.
  thrice_cosim_status hazard() {
    std::string text = hazard_text(*cosim_, *cosim_->hazards.met);
    cosim_->report = full_report(*cosim_, text, hold_);
    cosim_->error = std::move(text);
    put_back_if_held();
    return THRICE_COSIM_HAZARD;
  }

 private:
  void put_back_if_held() {
    if (before_) put_back(*cosim_, *before_);
  }

  thrice_cosim* cosim_;
  bool hold_;
  std::unique_ptr<Before> before_;
};

}  // namespace

thrice_cosim_status check_retirement(thrice_cosim* cosim, thrice_cosim_retirement& r, unsigned version,
                                     thrice_cosim_event* event, size_t event_size) {
  const bool v2 = version >= 2;
  const bool drives_next_pc = version >= 3 && cosim->drives(THRICE_COSIM_DRIVES_NEXT_PC);
  const bool drives_operands = version >= 4 && cosim->drives(THRICE_COSIM_DRIVES_OPERANDS);
  const bool drives_load = version >= 4 && cosim->drives(THRICE_COSIM_DRIVES_LOAD);
  if (r.gpr_index >= kGprs) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "gpr_index " + std::to_string(r.gpr_index) + " is not a register (0-31)"};
  }
  const bool drives_cop0 = v2 && cosim->drives(THRICE_COSIM_DRIVES_COP0);
  const bool drives_gpr_write = v2 && cosim->drives(THRICE_COSIM_DRIVES_GPR_WRITE);
  if (drives_cop0 && r.cop0_written != 0 && r.cop0_index >= kCop0Registers) {
    throw Failure{THRICE_COSIM_E_ARGUMENT,
                  "cop0_index " + std::to_string(r.cop0_index) + " is not a coprocessor 0 register (0-31)"};
  }
  if (event != nullptr) check_event_size(event_size);
  Outcome outcome(cosim);
  thrice_cosim_event e = step_event(cosim, event, event_size);
  cosim->relax.before_compare(cosim->machine, cosim->last_event, e, r);

  // What the core says it wrote: the register written (with gpr_written, a
  // write to $0 counts), HI, LO and Status.
  const bool core_writes = drives_gpr_write ? r.gpr_written != 0 : r.gpr_index != 0;
  if (core_writes && r.gpr_index != 0) cosim->core_gpr[r.gpr_index] = r.gpr_value;
  cosim->core_hi = r.hi;
  cosim->core_lo = r.lo;
  if (drives_cop0) cosim->core_status = r.status;

  auto fail = [&](std::string text) { return outcome.mismatch(std::move(text)); };
  if (cosim->hazards.met) return outcome.hazard();
  if (e.kind == THRICE_COSIM_EXCEPTION) {
    return fail(differs(e, "event", "exception " + exc_text(e.exc_code) + " epc=" + hex8(e.epc) +
                                        " cause=" + hex8(e.cause),
                        "retirement of " + hex8(r.word) + " at " + hex8(r.pc)));
  }
  if (r.pc != e.pc) {
    std::string text = differs(e, "pc", hex8(e.pc), hex8(r.pc));
    const Event* last =
        cosim->history_size == 0 ? nullptr : &cosim->history[(cosim->history_next + kHistory - 1) % kHistory];
    const Event next = peek_next(*cosim);
    if (last != nullptr && last->kind == Event::Kind::Retired && last->pc == r.pc && last->word == r.word) {
      text += " (a duplicate retirement: the record repeats count " + std::to_string(last->count) + ")";
    } else if (next.kind == Event::Kind::Retired && next.pc == r.pc && next.word == r.word) {
      text += " (a missing retirement: the record is count " + std::to_string(next.count) + "'s)";
    }
    return fail(std::move(text));
  }
  if (r.word != e.word) return fail(differs(e, "insn", hex8(e.word), hex8(r.word)));
  // What it read comes before what it made of it.
  const Reads& read = cosim->reads_of_last();
  if (drives_operands) {
    const thrice::OperandReads used = thrice::operand_reads(thrice::decode(e.word));
    const thrice::Instruction insn(e.word);
    if (used.rs && r.rs_value != read.rs_value) {
      return fail(differs(e, "rs (" + std::string(thrice::register_name(insn.rs())) + ") as read",
                          hex8(read.rs_value), hex8(r.rs_value)));
    }
    if (used.rt && r.rt_value != read.rt_value) {
      return fail(differs(e, "rt (" + std::string(thrice::register_name(insn.rt())) + ") as read",
                          hex8(read.rt_value), hex8(r.rt_value)));
    }
  }
  if (drives_load) {
    if (r.load_size != read.load_size) {
      return fail(differs(e, "load size", std::to_string(read.load_size), std::to_string(r.load_size)));
    }
    if (read.load_size != 0 && r.load_address != read.load_address) {
      return fail(differs(e, "load address", hex8(read.load_address), hex8(r.load_address)));
    }
    if (read.load_size != 0 && r.load_value != read.load_value) {
      return fail(differs(e, "load value", hex8(read.load_value), hex8(r.load_value)));
    }
  }
  const std::uint32_t gpr = e.dest == THRICE_COSIM_DEST_GPR ? e.dest_index : 0;
  if (drives_gpr_write && r.gpr_written != 0 && r.gpr_index == 0) {
    return fail(differs(e, "register written", gpr_text(gpr), "zero"));
  }
  const std::uint32_t found_gpr = core_writes ? r.gpr_index : 0;
  if (found_gpr != gpr) return fail(differs(e, "register written", gpr_text(gpr), gpr_text(found_gpr)));
  if (gpr != 0 && r.gpr_value != e.dest_value) {
    return fail(differs(e, gpr_text(gpr), hex8(e.dest_value), hex8(r.gpr_value)));
  }
  if (r.hi != e.hi) return fail(differs(e, "hi", hex8(e.hi), hex8(r.hi)));
  if (r.lo != e.lo) return fail(differs(e, "lo", hex8(e.lo), hex8(r.lo)));
  if (r.store_size != e.store_size) {
    return fail(differs(e, "store size", std::to_string(e.store_size), std::to_string(r.store_size)));
  }
  if (e.store_size != 0) {
    if (r.store_address != e.store_address) {
      return fail(differs(e, "store address", hex8(e.store_address), hex8(r.store_address)));
    }
    if (r.store_value != e.store_value) {
      return fail(differs(e, "store value", hex8(e.store_value), hex8(r.store_value)));
    }
  }
  if (drives_cop0) {
    const bool cop0 = e.dest == THRICE_COSIM_DEST_COP0;
    auto written = [](bool any, std::uint32_t index) {
      return any ? std::string(cop0::register_name(index)) : std::string("none");
    };
    if (cop0 != (r.cop0_written != 0) || (cop0 && r.cop0_index != e.dest_index)) {
      return fail(differs(e, "cop0 written", written(cop0, e.dest_index), written(r.cop0_written != 0, r.cop0_index)));
    }
    if (cop0 && r.cop0_value != e.dest_value) {
      return fail(where(e) + ": " + cop0_differences(e.dest_index, e.dest_value, r.cop0_value));
    }
    if (r.status != e.status) return fail(where(e) + ": " + cop0_differences(thrice::cop0::kStatus, e.status, r.status));
  }
  if (drives_next_pc && r.next_pc != e.next_pc) return fail(next_pc_difference(e, r.next_pc));
  // A testbench that does not pass its clock learns of a lost port byte
  // here, a while after its store.
  if (!cosim->clocked && !cosim->streams.pending.empty() &&
      cosim->streams.pending.front().count + kBusGrace < e.count) {
    const BusByte& b = cosim->streams.pending.front();
    return fail(store_where(b) + ": bus: " + port_text(b.port) + " byte " + byte_text(b.byte) +
                " never reached the bus: not there " + std::to_string(kBusGrace) + " retirements later");
  }
  if (const std::string why = settle_early(*cosim); !why.empty()) return fail(why);
  cosim->relax.matched(e);
  cosim->remember(cosim->last_event);
  cosim->since_retirement = 0;
  if (cosim->options.retire_budget != 0 && e.count >= cosim->options.retire_budget) {
    return watchdog(cosim, "watchdog: the retirement budget of " + std::to_string(cosim->options.retire_budget) +
                               " is spent, at " + where(e));
  }
  return THRICE_COSIM_OK;
}

thrice_cosim_status check_exception(thrice_cosim* cosim, thrice_cosim_exception& r, unsigned version,
                                    thrice_cosim_event* event, size_t event_size) {
  const bool drives_cop0 = version >= 2 && cosim->drives(THRICE_COSIM_DRIVES_COP0);
  const bool drives_victim = version >= 3 && cosim->drives(THRICE_COSIM_DRIVES_VICTIM_WRITES);
  if (event != nullptr) check_event_size(event_size);
  Outcome outcome(cosim);
  const thrice_cosim_event e = step_event(cosim, event, event_size);
  cosim->relax.before_exception(e, r);
  if (drives_cop0) cosim->core_status = r.status;
  auto fail = [&](std::string text) { return outcome.mismatch(std::move(text)); };
  if (cosim->hazards.met) return outcome.hazard();
  if (e.kind == THRICE_COSIM_RETIRED) {
    return fail(differs(e, "event", "retirement", "exception " + exc_text(r.exc_code) + " at " + hex8(r.pc)));
  }
  if (r.pc != e.pc) return fail(differs(e, "victim pc", hex8(e.pc), hex8(r.pc)));
  // The victim does not retire: nothing it would write may be written.
  if (drives_victim && r.gpr_written != 0) return fail(differs(e, "victim's register write", "none", "a write"));
  if (drives_victim && r.store_written != 0) return fail(differs(e, "victim's store", "none", "a store"));
  if (r.exc_code != e.exc_code) return fail(differs(e, "exception", exc_text(e.exc_code), exc_text(r.exc_code)));
  if (r.epc != e.epc) return fail(differs(e, "epc", hex8(e.epc), hex8(r.epc)));
  if (r.cause != e.cause) return fail(where(e) + ": " + cop0_differences(thrice::cop0::kCause, e.cause, r.cause));
  if (r.badvaddr != e.badvaddr) return fail(differs(e, "badvaddr", hex8(e.badvaddr), hex8(r.badvaddr)));
  if (drives_cop0 && r.status != e.status) {
    return fail(where(e) + ": " + cop0_differences(thrice::cop0::kStatus, e.status, r.status));
  }
  cosim->remember(cosim->last_event);
  return THRICE_COSIM_OK;
}

thrice_cosim_status clock_fault(thrice_cosim* cosim, bool overdue) {
  if (overdue) {
    const BusByte& b = cosim->streams.pending.front();
    return mismatch(cosim, store_where(b) + ": bus: " + port_text(b.port) + " byte " + byte_text(b.byte) +
                               " never reached the bus: not there by cycle " + std::to_string(cosim->cycle - 1));
  }
  return watchdog(cosim, "watchdog: no retirement in " + std::to_string(cosim->options.stall_cycles) +
                             " cycles; the last event was " + where(brief(cosim->last_event)));
}

thrice_cosim_status bus_store(thrice_cosim* cosim, uint32_t address, uint32_t width, uint32_t value) {
  if (!cosim->streams.track) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "bus checks need THRICE_COSIM_DRIVES_BUS in the config"};
  }
  if (width < 1 || width > 4) throw Failure{THRICE_COSIM_E_ARGUMENT, "width " + std::to_string(width) + " is not 1 to 4"};
  if (width < 4 && (value >> (8 * width)) != 0) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "value " + hex8(value) + " has more than " + std::to_string(width) + " bytes"};
  }
  std::deque<BusByte>& pending = cosim->streams.pending;
  // Only a mismatch builds its text.
  auto now = [&] { return where(brief(cosim->last_event)); };
  bool any_port = false;
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint32_t a = address + i;
    if (a != kMsgPort && a != kConsolePort) continue;
    any_port = true;
    const std::uint32_t port = a == kMsgPort ? THRICE_COSIM_PORT_MESSAGE : THRICE_COSIM_PORT_CONSOLE;
    const auto byte = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    auto what = [&] { return port_text(port) + " byte " + byte_text(byte); };
    if (width != 1) {
      return mismatch(cosim, now() + ": bus: a " + std::to_string(width) + "-byte store at " + hex8(address) +
                                 " reached the " + port_text(port) + "; the board lets only SB write a port");
    }
    // Before its store retires, a byte waits for the store that makes it.
    if (cosim->bus_window != 0 && pending.empty()) {
      cosim->early.push_back(BusByte{port, byte, cosim->machine.counters().instructions, 0, 0, cosim->cycle});
      continue;
    }
    auto matches = [&](const BusByte& b) { return b.port == port && b.byte == byte; };
    if (!pending.empty() && matches(pending.front())) {
      const BusByte b = pending.front();
      if (late(*cosim, b)) {
        return mismatch(cosim, store_where(b) + ": bus: " + what() + " came late: stored at count " +
                                   std::to_string(b.count) + (cosim->clocked ? " in cycle " + std::to_string(b.cycle) : "") +
                                   ", on the bus " + (cosim->clocked ? "in cycle " + std::to_string(cosim->cycle)
                                                                     : "after count " +
                                                                           std::to_string(cosim->machine.counters().instructions)));
      }
      pending.pop_front();
      cosim->last_bus = b;
      continue;
    }
    const std::uint64_t retired = cosim->machine.counters().instructions;
    if (cosim->last_bus && matches(*cosim->last_bus) && retired - cosim->last_bus->count <= 1) {
      return mismatch(cosim, store_where(*cosim->last_bus) + ": bus: " + what() + " written twice");
    }
    if (pending.empty()) {
      return mismatch(cosim, now() + ": bus: " + what() + " came early: the board has stored no byte there by count " +
                                 std::to_string(retired));
    }
    const BusByte& b = pending.front();
    if (b.port != port) {
      return mismatch(cosim, store_where(b) + ": bus: port of byte " + byte_text(b.byte) + ": expected " +
                                 port_text(b.port) + ", found " + port_text(port));
    }
    if (pending.size() > 1 && matches(pending[1])) {
      return mismatch(cosim, store_where(b) + ": bus: " + port_text(b.port) + " byte " + byte_text(b.byte) +
                                 " never reached the bus (the next byte did)");
    }
    return mismatch(cosim, store_where(b) + ": bus: " + port_text(b.port) + " byte: expected " + byte_text(b.byte) +
                               ", found " + byte_text(byte));
  }
  if (!any_port) throw Failure{THRICE_COSIM_E_ARGUMENT, "a store at " + hex8(address) + " does not reach a port"};
  return THRICE_COSIM_OK;
}

thrice_cosim_status finish(thrice_cosim* cosim) {
  if (cosim->streams.track && !cosim->streams.pending.empty()) {
    const BusByte& b = cosim->streams.pending.front();
    return mismatch(cosim, store_where(b) + ": bus: " + port_text(b.port) + " byte " + byte_text(b.byte) +
                               " never reached the bus: not there when the run finished");
  }
  // A byte still inside its window is in flight: its store had not
  // retired when the run ended.
  if (!cosim->early.empty() &&
      cosim->machine.counters().instructions - cosim->early.front().count > cosim->bus_window) {
    return mismatch(cosim, early_unmatched(*cosim, "when the run finished"));
  }
  if (const std::string why = cosim->relax.finish(); !why.empty()) return mismatch(cosim, why);
  return THRICE_COSIM_OK;
}

}  // namespace thrice::kit
