// The model's board and the checking state that a snapshot or a held
// mismatch takes with it.
#include "model.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "thrice/instruction.h"

using thrice::Event;
using namespace thrice::kit;

namespace {

// Names every model of the process with a number no other model has had,
// so that a snapshot names its model even after that one is destroyed and
// another takes its address.
std::atomic<std::uint64_t> next_model_id{1};

}  // namespace

thrice::MachineConfig thrice::kit::machine_config(const thrice_cosim_config& config) {
  thrice::MachineConfig result;
  result.reset_status = config.reset_status;
  result.tick = config.tick;
  result.load_delay = (config.options & THRICE_COSIM_LOAD_DELAY) != 0;
  return result;
}

thrice_cosim::thrice_cosim(thrice::LoadedImage loaded, const thrice_cosim_config& settings)
    : image(std::move(loaded)), options(settings), config(machine_config(settings)), machine(config),
      id(next_model_id.fetch_add(1)) {
  streams.track = (options.drives & THRICE_COSIM_DRIVES_BUS) != 0;
  restart();
}

void thrice_cosim::restart() {
  machine = thrice::Machine(config);
  machine.set_sink(&streams);
  if ((options.options & THRICE_COSIM_STOP_AT_HAZARD) != 0) machine.set_hazard_sink(&hazards);
  thrice::load_into(machine, image);
  streams.bytes[0].clear();
  streams.bytes[1].clear();
  streams.pending.clear();
  for (std::uint32_t i = 0; i < kGprs; ++i) core_gpr[i] = machine.reg(i);
  core_hi = machine.hi();
  core_lo = machine.lo();
  core_status = machine.cop0(thrice::cop0::kStatus);
  history_size = 0;
  history_next = 0;
  last_bus = std::nullopt;
  early.clear();
  relax.restart();
  since_retirement = 0;
  report.clear();
  ++generation;
}

thrice_cosim_event thrice_cosim::step() {
  const std::size_t pending_before = streams.track ? streams.pending.size() : 0;
  hazards.met.reset();
  std::uint32_t before[kGprs];
  for (std::uint32_t i = 0; i < kGprs; ++i) before[i] = machine.reg(i);
  const unsigned delayed = machine.delayed_register();
  last_event = relax.step(machine);
  const Event& e = last_event;
  if (e.kind == Event::Kind::Retired) {
    last_reads = reads(e, before, delayed);
    delay_forwards = thrice::facts(e.op).kind == thrice::OpKind::Load;
  }
  // The register a load or MFC0 just wrote gives the next instruction
  // the value it had before.
  if (machine.delayed_register() != 0) delay_old = before[machine.delayed_register()];
  if (streams.track) {
    for (std::size_t i = pending_before; i < streams.pending.size(); ++i) {
      streams.pending[i].count = e.count;
      streams.pending[i].pc = e.pc;
      streams.pending[i].word = e.word;
      streams.pending[i].cycle = cycle;
    }
  }
  thrice_cosim_event out{};
  out.status = machine.cop0(thrice::cop0::kStatus);
  out.kind = e.kind == Event::Kind::Retired ? THRICE_COSIM_RETIRED : THRICE_COSIM_EXCEPTION;
  out.pc = e.pc;
  out.count = e.count;
  out.word = e.word;
  out.hi = machine.hi();
  out.lo = machine.lo();
  if (e.kind == Event::Kind::Retired) {
    // A branch or jump leaves its delay slot next, and its destination
    // after that; any other instruction, the instruction that follows.
    out.next_pc = machine.in_delay_slot() ? machine.npc() : machine.pc();
    switch (e.dest) {
      case thrice::Dest::None: out.dest = THRICE_COSIM_DEST_NONE; break;
      case thrice::Dest::Gpr: out.dest = THRICE_COSIM_DEST_GPR; break;
      case thrice::Dest::Hi: out.dest = THRICE_COSIM_DEST_HI; break;
      case thrice::Dest::Lo: out.dest = THRICE_COSIM_DEST_LO; break;
      case thrice::Dest::HiLo: out.dest = THRICE_COSIM_DEST_HILO; break;
      case thrice::Dest::Cop0: out.dest = THRICE_COSIM_DEST_COP0; break;
    }
    out.dest_index = e.dest_index;
    out.dest_value = e.dest_value;
    if (e.stored) {
      out.store_size = e.store_size;
      out.store_address = e.store_address;
      out.store_value = e.store_value;
    }
  } else {
    out.exc_code = static_cast<std::uint32_t>(e.exc);
    out.epc = e.epc;
    out.cause = e.cause;
    out.badvaddr = e.badvaddr;
  }
  return out;
}

Reads thrice_cosim::reads(const Event& e, const std::uint32_t (&before)[kGprs], unsigned delayed) const {
  const thrice::Instruction insn(e.word);
  // An LWL or LWR after a load into its own rt merges with the loaded value.
  const bool merges = delay_forwards && (e.op == thrice::Op::Lwl || e.op == thrice::Op::Lwr);
  auto as_read = [&](unsigned index, bool merge) {
    return index != 0 && index == delayed && !merge ? delay_old : before[index];
  };
  Reads r;
  r.rs_value = as_read(insn.rs(), false);
  r.rt_value = as_read(insn.rt(), merges);
  if (thrice::facts(e.op).kind == thrice::OpKind::Load) {
    const std::uint32_t address = r.rs_value + static_cast<std::uint32_t>(insn.imm_signed());
    const std::uint32_t offset = address & 3;
    switch (e.op) {
      case thrice::Op::Lwl: r.load_address = address, r.load_size = 4 - offset; break;
      case thrice::Op::Lwr: r.load_address = address & ~3u, r.load_size = offset + 1; break;
      default: r.load_address = address, r.load_size = thrice::facts(e.op).width; break;
    }
    std::uint8_t bytes[4] = {};
    if (machine.read_memory(r.load_address, std::span<std::uint8_t>(bytes, r.load_size))) {
      for (std::uint32_t i = 0; i < r.load_size; ++i) r.load_value = r.load_value << 8 | bytes[i];
    }
  }
  return r;
}

StepState thrice::kit::step_state(const thrice_cosim& c) {
  return StepState{c.streams.pending, c.last_event, c.delay_old, c.delay_forwards, c.early, c.relax};
}

void thrice::kit::restore_step_state(thrice_cosim& c, const StepState& s) {
  c.streams.pending = s.pending;
  c.last_event = s.last_event;
  c.delay_old = s.delay_old;
  c.delay_forwards = s.delay_forwards;
  c.early = s.early;
  c.relax = s.relax;
}

CheckingState thrice::kit::checking_state(const thrice_cosim& c) {
  CheckingState s{step_state(c), c.last_bus, c.history, c.history_size, c.history_next, {},
                  c.core_hi,     c.core_lo,  c.core_status, c.cycle,    c.time,         c.since_retirement,
                  c.clocked};
  std::copy(std::begin(c.core_gpr), std::end(c.core_gpr), s.core_gpr);
  return s;
}

void thrice::kit::restore_checking_state(thrice_cosim& c, const CheckingState& s) {
  restore_step_state(c, s.step);
  c.last_bus = s.last_bus;
  c.history = s.history;
  c.history_size = s.history_size;
  c.history_next = s.history_next;
  std::copy(std::begin(s.core_gpr), std::end(s.core_gpr), c.core_gpr);
  c.core_hi = s.core_hi;
  c.core_lo = s.core_lo;
  c.core_status = s.core_status;
  c.cycle = s.cycle;
  c.time = s.time;
  c.since_retirement = s.since_retirement;
  c.clocked = s.clocked;
}

Before thrice::kit::take_before(const thrice_cosim& c) {
  return Before{c.machine.snapshot(), {c.streams.bytes[0].size(), c.streams.bytes[1].size()}, step_state(c)};
}

void thrice::kit::put_back(thrice_cosim& c, const Before& before) {
  c.machine.restore(before.state);
  for (std::uint32_t port = 0; port < kPorts; ++port) c.streams.bytes[port].resize(before.lengths[port]);
  restore_step_state(c, before.step);
}

Event thrice::kit::peek_next(thrice_cosim& c) {
  const Before before = take_before(c);
  thrice::PortSink* none = nullptr;
  c.machine.set_sink(none);
  c.hazards.listening = false;
  const Event next = c.machine.step();
  c.hazards.listening = true;
  put_back(c, before);
  c.machine.set_sink(&c.streams);
  return next;
}
