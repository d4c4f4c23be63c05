#include "thrice/machine.h"

#include <algorithm>

#include "jit/translator.h"
#include "semantics.h"
#include "thrice/bytes.h"

namespace thrice {

namespace {

constexpr std::uint32_t kKernelSegment = 0x80000000;  // user mode may not touch addresses with bit 31 set
constexpr unsigned kLinkRegister = 31;
constexpr std::uint32_t kPollMask = 0xFFF;  // poll the stop flag every 4096 steps
constexpr std::uint64_t kPollSlack = 256;   // how far translated code may run past a poll
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::atomic<Engine> process_engine{jit::translator_built() ? Engine::Jit : Engine::Interpreter};

}  // namespace

bool jit_available() { return jit::translator_built(); }

std::string_view engine_name(Engine engine) { return engine == Engine::Jit ? "jit" : "interp"; }

std::optional<Engine> engine_from_name(std::string_view name) {
  if (name == "interp") return Engine::Interpreter;
  if (name == "jit") return Engine::Jit;
  return std::nullopt;
}

Engine default_engine() { return process_engine.load(std::memory_order_relaxed); }

void set_default_engine(Engine engine) { process_engine.store(engine, std::memory_order_relaxed); }

std::string_view exc_name(ExcCode code) {
  switch (code) {
    case ExcCode::Int: return "Int";
    case ExcCode::AdEL: return "AdEL";
    case ExcCode::AdES: return "AdES";
    case ExcCode::IBE: return "IBE";
    case ExcCode::DBE: return "DBE";
    case ExcCode::Sys: return "Sys";
    case ExcCode::Bp: return "Bp";
    case ExcCode::RI: return "RI";
    case ExcCode::CpU: return "CpU";
    case ExcCode::Ov: return "Ov";
  }
  return "?";
}

std::optional<ExcCode> exc_from_name(std::string_view name) {
  for (ExcCode code : kExcCodes) {
    if (exc_name(code) == name) return code;
  }
  return std::nullopt;
}

std::string_view stop_reason_name(StopReason reason) {
  switch (reason) {
    case StopReason::InstructionLimit: return "instruction limit";
    case StopReason::SinkStop: return "output limit";
    case StopReason::StopRequested: return "stop requested";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Watchpoint: return "watchpoint";
    case StopReason::EventLimit: return "event limit";
  }
  return "?";
}

std::uint64_t Counters::exceptions_total() const {
  std::uint64_t total = 0;
  for (std::uint64_t n : exceptions) total += n;
  return total;
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)), code_words_(board::kRamEnd / 4), decode_cache_(board::kRamEnd / 4) {
  std::sort(config_.irq_at.begin(), config_.irq_at.end());
  std::stable_sort(config_.faults.begin(), config_.faults.end(),
                   [](const InjectedFault& a, const InjectedFault& b) { return a.at < b.at; });
  if (config_.engine == Engine::Jit) jit_ = jit::make_translator(*this);
  reset();
}

Machine::~Machine() = default;

// A copy continues exactly as the original would, with a translator of
// its own: translated code names the machine it was made for.
Machine::Machine(const Machine& other) { *this = other; }

Machine& Machine::operator=(const Machine& other) {
  if (this == &other) return *this;
  config_ = other.config_;
  state_ = other.state_;
  sink_ = other.sink_;
  ports_ = other.ports_;
  code_words_ = other.code_words_;
  sink_stop_ = other.sink_stop_;
  check_at_ = other.check_at_;
  decode_cache_ = other.decode_cache_;
  breakpoints_ = other.breakpoints_;
  watchpoints_ = other.watchpoints_;
  watch_hit_ = other.watch_hit_;
  watch_hit_length_ = other.watch_hit_length_;
  skip_breakpoint_ = other.skip_breakpoint_;
  counting_ = other.counting_;
  op_counts_ = other.operation_counts();
  jit_ = other.jit_ != nullptr ? jit::make_translator(*this) : nullptr;
  if (jit_ != nullptr) {
    jit_->flush();
    jit_->set_counting(counting_);
  }
  return *this;
}

void Machine::count_operations(bool on) {
  counting_ = on;
  op_counts_ = {};
  if (jit_ != nullptr) jit_->set_counting(on);
}

std::array<std::uint64_t, kOpCount> Machine::operation_counts() const {
  std::array<std::uint64_t, kOpCount> counts = op_counts_;
  if (jit_ != nullptr) jit_->add_operation_counts(counts);
  return counts;
}

Engine Machine::engine() const { return jit_ != nullptr ? Engine::Jit : Engine::Interpreter; }

void Machine::set_sink(PortSink* sink) {
  if (!drain_ports()) stop_for_sink();
  sink_ = sink;
  drain_ports();
}

bool Machine::port_out(Port port, std::uint8_t byte) {
  if (sink_ == nullptr) return true;
  if (ports_.length < ports_.quiet) {
    ports_.bytes[ports_.length++] = PortByte{state_.counters.instructions + 1, port, byte};
    return true;
  }
  const bool drained = drain_ports();
  const bool more = sink_->port_byte(port, byte) && drained;
  ports_.quiet = std::min<std::uint64_t>(PortBuffer::kCapacity, sink_->quiet_bytes());
  return more;
}

bool Machine::drain_ports() {
  bool more = true;
  if (ports_.length != 0) {
    if (sink_ != nullptr) more = sink_->port_bytes(std::span(ports_.bytes.data(), ports_.length));
    ports_.length = 0;
  }
  ports_.quiet = sink_ != nullptr ? std::min<std::uint64_t>(PortBuffer::kCapacity, sink_->quiet_bytes()) : 0;
  return more;
}

Machine::Snapshot Machine::snapshot() const { return Snapshot{state_}; }

void Machine::restore(const Snapshot& snapshot) {
  state_ = snapshot.state;
  sink_stop_ = false;
  rebuild_decode_cache();
}

void Machine::reset() {
  Bus memory = std::move(state_.bus);
  state_ = State{};
  state_.bus = std::move(memory);
  state_.pc = board::kResetVector;
  state_.npc = state_.pc + 4;
  state_.status = config_.reset_status;
  state_.next_tick = config_.tick;
  sink_stop_ = false;
  rebuild_decode_cache();
  // The operation counts start again with the retired count.
  count_operations(counting_);
  // A request at count 0 is pending from reset, visible before any step.
  schedule();
}

bool Machine::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (!state_.bus.poke(address, bytes)) return false;
  invalidate(address, static_cast<std::uint32_t>(bytes.size()));
  return true;
}

bool Machine::read_memory(std::uint32_t address, std::span<std::uint8_t> out) const {
  return state_.bus.peek(address, out);
}

void Machine::set_pc(std::uint32_t pc) {
  state_.pc = pc;
  state_.npc = pc + 4;
  state_.delay_slot = false;
}

void Machine::set_reg(unsigned index, std::uint32_t value) {
  if ((index & 0x1F) != 0) state_.gpr[index & 0x1F] = value;
}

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
  switch (index) {
    case cop0::kBadVAddr: state_.badvaddr = value; break;
    case cop0::kStatus: state_.status = value; break;
    case cop0::kCause:
      state_.cause = value & ~cop0::kCauseIP2;
      state_.irq_pending = (value & cop0::kCauseIP2) != 0;
      break;
    case cop0::kEpc: state_.epc = value; break;
    default: break;
  }
}

// MTC0 as the program sees it: Status is stored whole, only the software
// interrupt bits of Cause are writable, and the rest ignore the write.
void Machine::write_cop0(unsigned index, std::uint32_t value) {
  switch (index) {
    case cop0::kStatus: state_.status = value; break;
    case cop0::kCause: state_.cause = (state_.cause & ~cop0::kCauseSoftwareIP) | (value & cop0::kCauseSoftwareIP); break;
    default: break;
  }
}

void Machine::add_breakpoint(std::uint32_t address) {
  if (std::find(breakpoints_.begin(), breakpoints_.end(), address) == breakpoints_.end()) {
    breakpoints_.push_back(address);
  }
}

void Machine::remove_breakpoint(std::uint32_t address) { std::erase(breakpoints_, address); }

void Machine::add_watchpoint(std::uint32_t address, std::uint32_t length) {
  watchpoints_.push_back(Watch{address, std::max<std::uint32_t>(length, 1)});
}

void Machine::remove_watchpoint(std::uint32_t address, std::uint32_t length) {
  const std::uint32_t len = std::max<std::uint32_t>(length, 1);
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                               [&](const Watch& w) { return w.address == address && w.length == len; });
  if (it != watchpoints_.end()) watchpoints_.erase(it);
}

bool Machine::store_hits_watchpoint(std::uint32_t address, std::uint32_t length) const {
  for (const Watch& w : watchpoints_) {
    const std::uint64_t a = address, w0 = w.address;
    if (a < w0 + w.length && w0 < a + length) return true;
  }
  return false;
}

Machine::Decoded& Machine::decoded(std::uint32_t address) { return decode_cache_[address >> 2]; }

void Machine::invalidate(std::uint32_t address, std::uint32_t length) {
  if (length == 0 || address >= board::kRamEnd) return;
  // The common case: data, in one word nothing was made of.
  if ((address & 3) + length <= 4 && code_words_[address >> 2] == 0) return;
  const std::uint32_t last = std::min<std::uint32_t>(address + length - 1, board::kRamEnd - 1);
  for (std::uint32_t word = address >> 2; word <= last >> 2; ++word) {
    const std::uint8_t uses = code_words_[word];
    if (uses == 0) continue;
    decode_cache_[word].valid = false;
    if ((uses & kWordTranslated) && jit_ != nullptr) jit_->invalidate_word(word);
    code_words_[word] = 0;
  }
}

void Machine::rebuild_decode_cache() {
  for (Decoded& d : decode_cache_) d = Decoded{};
  std::fill(code_words_.begin(), code_words_.end(), 0);
  if (jit_ != nullptr) jit_->flush();
  for (const RecurringFault& f : config_.recurring_faults) {
    if ((f.address & 3) == 0 && Bus::is_ram(f.address, 4)) {
      Decoded& d = decoded(f.address);
      d.recurring = true;
      d.recurring_kind = f.kind;
    }
  }
}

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

void Machine::raise(ExcCode code, std::optional<std::uint32_t> badvaddr, unsigned ce) {
  State& s = state_;
  // The victim is the instruction at pc; in a delay slot EPC names the
  // branch, so that resuming runs the branch again.
  s.epc = s.delay_slot ? s.pc - 4 : s.pc;
  s.cause = (s.cause & cop0::kCauseSoftwareIP) | (s.delay_slot ? cop0::kCauseBD : 0) |
            ((ce << cop0::kCauseCEShift) & cop0::kCauseCE) |
            (static_cast<std::uint32_t>(code) << cop0::kCauseExcShift);
  if (badvaddr) s.badvaddr = *badvaddr;
  // Push the KU/IE stack: kernel mode, interrupts off.
  s.status = (s.status & ~cop0::kStatusStack) | ((s.status << 2) & cop0::kStatusStack & ~0x3u);
  ++s.counters.exceptions[static_cast<std::size_t>(code)];
  s.pc = board::kExceptionVector;
  s.npc = s.pc + 4;
  s.delay_slot = false;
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

template <bool kDebug>
[[gnu::always_inline]] inline Machine::Outcome Machine::advance(Event* event) {
  // Only the first advance of a run may pass the breakpoint it starts on;
  // once an exception has moved the pc, a breakpoint at the vector counts.
  const bool resuming = skip_breakpoint_;
  skip_breakpoint_ = false;
  if (boundary(event)) return Outcome::Exception;
  return instruction<kDebug>(event, resuming);
}

template <bool kDebug>
[[gnu::always_inline]] inline Machine::Outcome Machine::instruction(Event* event, bool skip_breakpoint) {
  State& s = state_;
  if constexpr (kDebug) {
    if (!skip_breakpoint && std::find(breakpoints_.begin(), breakpoints_.end(), s.pc) != breakpoints_.end()) {
      return Outcome::Breakpoint;
    }
  }

  const std::uint32_t pc = s.pc;
  // Only aligned RAM words are ever decoded, so a valid entry has passed
  // the fetch checks already.
  Decoded* entry = pc < board::kRamEnd ? &decode_cache_[pc >> 2] : nullptr;
  if (entry == nullptr || (pc & 3) != 0 || !entry->valid) [[unlikely]] {
    if ((pc & 3) != 0 || (!kernel_mode() && (pc & kKernelSegment))) {
      take_exception(ExcCode::AdEL, pc, 0, event);
      return Outcome::Exception;
    }
    if (!Bus::is_ram(pc, 4)) {
      take_exception(ExcCode::IBE, std::nullopt, 0, event);
      return Outcome::Exception;
    }
    s.bus.fetch(pc, entry->word);
    entry->op = decode(entry->word);
    entry->valid = true;
    code_words_[pc >> 2] |= kWordDecoded;
  }
  const Decoded& d = *entry;
  if constexpr (kDebug) {
    event->word = d.word;
    event->op = d.op;
  }
  if (d.recurring) {
    take_injected(d.recurring_kind, event);
    return Outcome::Exception;
  }
  if constexpr (kDebug) {
    // A watchpoint stops the run before the store that would write into
    // its range, as MIPS watch hardware does; resuming performs the store.
    if (!skip_breakpoint && !watchpoints_.empty()) {
      if (const auto a = store_access(Instruction(d.word), d.op);
          a && !a->address_error && store_hits_watchpoint(a->address, a->length)) {
        watch_hit_ = a->address;
        watch_hit_length_ = a->length;
        return Outcome::Watchpoint;
      }
    }
  }
  return execute<kDebug>(Instruction(d.word), d.op, event) ? Outcome::Retired : Outcome::Exception;
}

// Stores check alignment and mode first (address errors), then the bus
// (bus errors). Unaligned word stores write only their part of the word:
// SWL the high bytes of rt from the address to the end of its word, SWR the
// low bytes from the start of the word to the address. Only SB is a byte
// store to the bus: an SWL or SWR that writes one byte is still wide.
std::optional<Machine::StoreAccess> Machine::store_access(Instruction insn, Op op) const {
  const std::uint32_t effective = state_.gpr[insn.rs()] + static_cast<std::uint32_t>(insn.imm_signed());
  const std::uint32_t rt = state_.gpr[insn.rt()];
  const auto low_bytes = [&](std::uint32_t length) { return length == 4 ? rt : rt & ((1u << (8 * length)) - 1); };
  std::uint32_t alignment = 1;
  StoreAccess a{effective, effective, 0, kStoreWide, 0, false};
  switch (op) {
    case Op::Sb: a.length = 1, a.kind = kStoreByte, a.value = low_bytes(1); break;
    case Op::Sh: a.length = 2, a.value = low_bytes(2), alignment = 2; break;
    case Op::Sw: a.length = 4, a.value = rt, alignment = 4; break;
    case Op::Swl: a.length = 4 - (effective & 3), a.value = rt >> (8 * (effective & 3)); break;
    case Op::Swr:
      a.address = effective & ~3u;
      a.length = (effective & 3) + 1;
      a.value = low_bytes(a.length);
      break;
    // Everything else stores nothing.
    case Op::Reserved: case Op::Sll: case Op::Srl: case Op::Sra: case Op::Sllv: case Op::Srlv: case Op::Srav:
    case Op::Jr: case Op::Jalr: case Op::Syscall: case Op::Break: case Op::Mfhi: case Op::Mthi: case Op::Mflo:
    case Op::Mtlo: case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu: case Op::Add: case Op::Addu:
    case Op::Sub: case Op::Subu: case Op::And: case Op::Or: case Op::Xor: case Op::Nor: case Op::Slt: case Op::Sltu:
    case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal: case Op::J: case Op::Jal: case Op::Beq:
    case Op::Bne: case Op::Blez: case Op::Bgtz: case Op::Addi: case Op::Addiu: case Op::Slti: case Op::Sltiu:
    case Op::Andi: case Op::Ori: case Op::Xori: case Op::Lui: case Op::Lb: case Op::Lh: case Op::Lwl: case Op::Lw:
    case Op::Lbu: case Op::Lhu: case Op::Lwr: case Op::Mfc0: case Op::Mtc0: case Op::Rfe: case Op::CopUnusable:
      return std::nullopt;
  }
  a.address_error = (effective & (alignment - 1)) != 0 || (!kernel_mode() && (effective & kKernelSegment));
  return a;
}

template <bool kDebug>
[[gnu::always_inline]] inline bool Machine::execute(Instruction insn, Op op, Event* event) {
  State& s = state_;
  std::uint32_t* const r = s.gpr.data();
  const std::uint32_t pc = s.pc;
  // Operands are read where a case needs them, so that no case pays for
  // another's.
  auto rs = [&] { return r[insn.rs()]; };
  auto rt = [&] { return r[insn.rt()]; };
  std::uint32_t next_pc = s.npc;
  std::uint32_t next_npc = s.npc + 4;
  bool branch = false;

  // The event already holds the instruction's word and op.
  auto fail = [&](ExcCode code, std::optional<std::uint32_t> badvaddr = std::nullopt, unsigned ce = 0) {
    take_exception(code, badvaddr, ce, event);
    return false;
  };
  auto set = [&](unsigned index, std::uint32_t value) {
    if (index != 0) {
      r[index] = value;
      if constexpr (kDebug) {
        event->dest = Dest::Gpr;
        event->dest_index = static_cast<std::uint8_t>(index);
        event->dest_value = value;
      }
    }
  };
  auto set_hilo = [&](semantics::HiLo result) {
    s.hi = result.hi;
    s.lo = result.lo;
    if constexpr (kDebug) {
      event->dest = Dest::HiLo;
      event->dest_value = result.hi;
      event->dest_value2 = result.lo;
    }
  };
  // Every branch and jump has one delay slot: it writes only the pc after
  // next, and the instruction after it runs first, taken or not.
  auto jump = [&](bool taken, std::uint32_t target) {
    branch = true;
    if (taken) next_npc = target;
  };
  auto branch_target = [&] { return insn.branch_target(pc); };
  auto simm = [&] { return static_cast<std::uint32_t>(insn.imm_signed()); };
  auto effective_address = [&] { return rs() + simm(); };

  // Loads and stores check alignment and mode first (address errors), then
  // ask the bus (bus errors).
  auto address_ok = [&](std::uint32_t a, std::uint32_t alignment) {
    return (a & (alignment - 1)) == 0 && (kernel_mode() || (a & kKernelSegment) == 0);
  };
  auto load = [&](std::uint32_t a, unsigned length, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (s.bus.read(a, bytes, length) != BusResult::Ram) return false;
    value = load_be(bytes, length);
    return true;
  };
  auto store = [&](std::uint32_t a, unsigned length, AccessKind kind, std::uint32_t value) {
    std::uint8_t bytes[4];
    store_be(bytes, length, value);
    Port port{};
    switch (s.bus.write(a, bytes, length, kind, port)) {
      case BusResult::Fault: return false;
      case BusResult::Ram: invalidate(a, length); break;
      case BusResult::Port:
        if (!port_out(port, bytes[0])) stop_for_sink();
        break;
    }
    if constexpr (kDebug) {
      event->stored = true;
      event->store_address = a;
      event->store_size = static_cast<std::uint8_t>(length);
      event->store_value = value;
    }
    return true;
  };
  auto cop0_usable = [&] { return kernel_mode() || (s.status & cop0::kStatusCU0); };

  switch (op) {
    // Coprocessor 0's usability is checked before its operation is
    // decoded: in user mode without CU0 every coprocessor 0 word, LWC0 and
    // SWC0 included, is Coprocessor Unusable, reserved or not.
    case Op::Reserved:
      if (semantics::cop0_encoding(insn) && !cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      return fail(ExcCode::RI);
    case Op::CopUnusable: return fail(ExcCode::CpU, std::nullopt, insn.cop());

    case Op::Sll: set(insn.rd(), semantics::shift(semantics::Shift::Left, rt(), insn.shamt())); break;
    case Op::Srl: set(insn.rd(), semantics::shift(semantics::Shift::RightLogical, rt(), insn.shamt())); break;
    case Op::Sra: set(insn.rd(), semantics::shift(semantics::Shift::RightArithmetic, rt(), insn.shamt())); break;
    case Op::Sllv: set(insn.rd(), semantics::shift(semantics::Shift::Left, rt(), rs() & 31)); break;
    case Op::Srlv: set(insn.rd(), semantics::shift(semantics::Shift::RightLogical, rt(), rs() & 31)); break;
    case Op::Srav: set(insn.rd(), semantics::shift(semantics::Shift::RightArithmetic, rt(), rs() & 31)); break;
    case Op::Jr: jump(true, rs()); break;
    case Op::Jalr:
      jump(true, rs());
      set(insn.rd(), pc + 8);
      break;
    case Op::Syscall: return fail(ExcCode::Sys);
    case Op::Break: return fail(ExcCode::Bp);
    case Op::Mfhi: set(insn.rd(), s.hi); break;
    case Op::Mflo: set(insn.rd(), s.lo); break;
    case Op::Mthi:
      s.hi = rs();
      if constexpr (kDebug) {
        event->dest = Dest::Hi;
        event->dest_value = rs();
      }
      break;
    case Op::Mtlo:
      s.lo = rs();
      if constexpr (kDebug) {
        event->dest = Dest::Lo;
        event->dest_value = rs();
      }
      break;
    case Op::Mult: set_hilo(semantics::multiply(rs(), rt())); break;
    case Op::Multu: set_hilo(semantics::multiply_unsigned(rs(), rt())); break;
    case Op::Div: set_hilo(semantics::divide(rs(), rt())); break;
    case Op::Divu: set_hilo(semantics::divide_unsigned(rs(), rt())); break;
    case Op::Add: {
      const auto sum = semantics::add_signed(rs(), rt());
      if (!sum) return fail(ExcCode::Ov);
      set(insn.rd(), *sum);
      break;
    }
    case Op::Sub: {
      const auto difference = semantics::sub_signed(rs(), rt());
      if (!difference) return fail(ExcCode::Ov);
      set(insn.rd(), *difference);
      break;
    }
    case Op::Addu: set(insn.rd(), semantics::alu(semantics::Alu::Add, rs(), rt())); break;
    case Op::Subu: set(insn.rd(), semantics::alu(semantics::Alu::Sub, rs(), rt())); break;
    case Op::And: set(insn.rd(), semantics::alu(semantics::Alu::And, rs(), rt())); break;
    case Op::Or: set(insn.rd(), semantics::alu(semantics::Alu::Or, rs(), rt())); break;
    case Op::Xor: set(insn.rd(), semantics::alu(semantics::Alu::Xor, rs(), rt())); break;
    case Op::Nor: set(insn.rd(), semantics::alu(semantics::Alu::Nor, rs(), rt())); break;
    case Op::Slt: set(insn.rd(), semantics::alu(semantics::Alu::LessSigned, rs(), rt())); break;
    case Op::Sltu: set(insn.rd(), semantics::alu(semantics::Alu::LessUnsigned, rs(), rt())); break;

    // The link register is written whether or not the branch is taken; the
    // comparison uses rs as it was before the link.
    case Op::Bltz: jump(semantics::branch_taken(semantics::Condition::BelowZero, rs(), rt()), branch_target()); break;
    case Op::Bgez: jump(semantics::branch_taken(semantics::Condition::AtLeastZero, rs(), rt()), branch_target()); break;
    case Op::Beq: jump(semantics::branch_taken(semantics::Condition::Equal, rs(), rt()), branch_target()); break;
    case Op::Bne: jump(semantics::branch_taken(semantics::Condition::NotEqual, rs(), rt()), branch_target()); break;
    case Op::Blez: jump(semantics::branch_taken(semantics::Condition::AtMostZero, rs(), rt()), branch_target()); break;
    case Op::Bgtz: jump(semantics::branch_taken(semantics::Condition::AboveZero, rs(), rt()), branch_target()); break;
    case Op::Bltzal:
      jump(semantics::branch_taken(semantics::Condition::BelowZero, rs(), rt()), branch_target());
      set(kLinkRegister, pc + 8);
      break;
    case Op::Bgezal:
      jump(semantics::branch_taken(semantics::Condition::AtLeastZero, rs(), rt()), branch_target());
      set(kLinkRegister, pc + 8);
      break;

    case Op::J: jump(true, insn.jump_target(pc)); break;
    case Op::Jal:
      jump(true, insn.jump_target(pc));
      set(kLinkRegister, pc + 8);
      break;
    case Op::Addi: {
      const auto sum = semantics::add_signed(rs(), simm());
      if (!sum) return fail(ExcCode::Ov);
      set(insn.rt(), *sum);
      break;
    }
    case Op::Addiu: set(insn.rt(), semantics::alu(semantics::Alu::Add, rs(), simm())); break;
    case Op::Slti: set(insn.rt(), semantics::alu(semantics::Alu::LessSigned, rs(), simm())); break;
    case Op::Sltiu: set(insn.rt(), semantics::alu(semantics::Alu::LessUnsigned, rs(), simm())); break;
    case Op::Andi: set(insn.rt(), semantics::alu(semantics::Alu::And, rs(), insn.imm())); break;
    case Op::Ori: set(insn.rt(), semantics::alu(semantics::Alu::Or, rs(), insn.imm())); break;
    case Op::Xori: set(insn.rt(), semantics::alu(semantics::Alu::Xor, rs(), insn.imm())); break;
    case Op::Lui: set(insn.rt(), insn.imm() << 16); break;

    case Op::Lb:
    case Op::Lbu:
    case Op::Lh:
    case Op::Lhu:
    case Op::Lw: {
      const unsigned length = op == Op::Lw ? 4 : (op == Op::Lh || op == Op::Lhu) ? 2 : 1;
      const std::uint32_t address = effective_address();
      if (!address_ok(address, length)) return fail(ExcCode::AdEL, address);
      std::uint32_t value;
      if (!load(address, length, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::load_extend(op == Op::Lb || op == Op::Lh, length, value));
      break;
    }
    // Unaligned word loads read only the bytes they merge: LWL from the
    // address to the end of its word, LWR from the start of the word to the
    // address.
    case Op::Lwl: {
      const std::uint32_t address = effective_address();
      if (!address_ok(address, 1)) return fail(ExcCode::AdEL, address);
      const unsigned offset = address & 3;
      std::uint32_t value;
      if (!load(address, 4 - offset, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::merge_left(rt(), value, offset));
      break;
    }
    case Op::Lwr: {
      const std::uint32_t address = effective_address();
      if (!address_ok(address, 1)) return fail(ExcCode::AdEL, address);
      const unsigned offset = address & 3;
      std::uint32_t value;
      if (!load(address & ~3u, offset + 1, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::merge_right(rt(), value, offset));
      break;
    }
    case Op::Sb:
    case Op::Sh:
    case Op::Sw:
    case Op::Swl:
    case Op::Swr: {
      const StoreAccess a = *store_access(insn, op);
      if (a.address_error) return fail(ExcCode::AdES, a.effective);
      if (!store(a.address, a.length, a.kind, a.value)) return fail(ExcCode::DBE);
      break;
    }

    case Op::Mfc0:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      set(insn.rt(), cop0(insn.rd()));
      break;
    case Op::Mtc0:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      write_cop0(insn.rd(), rt());
      lower_horizon();  // interrupts may have become enabled
      if constexpr (kDebug) {
        event->dest = Dest::Cop0;
        event->dest_index = static_cast<std::uint8_t>(insn.rd());
        event->dest_value = cop0(insn.rd());
      }
      break;
    case Op::Rfe:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      s.status = semantics::status_after_rfe(s.status);
      lower_horizon();
      if constexpr (kDebug) {
        event->dest = Dest::Cop0;
        event->dest_index = cop0::kStatus;
        event->dest_value = s.status;
      }
      break;
  }

  s.pc = next_pc;
  s.npc = next_npc;
  s.delay_slot = branch;
  ++s.counters.instructions;
  if constexpr (kDebug) {
    // Requests due at the new count are made as the instruction retires, so
    // that a step ending here already shows them in Cause.IP2. The fast
    // path makes them at its next boundary check, which comes at this
    // count, or before it returns.
    if (s.counters.instructions >= s.next_event) schedule();
    event->kind = Event::Kind::Retired;
    event->count = s.counters.instructions;
    event->pc = pc;
  }
  return true;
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
template <bool kObserved, bool kCounting>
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
  // stopped there already. Only the first instruction of the run may pass
  // it; once an exception has moved the pc, a breakpoint at the vector
  // counts.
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
      const Outcome outcome = instruction<true>(&event, resuming);
      if (outcome == Outcome::Breakpoint) return StopReason::Breakpoint;
      if (outcome == Outcome::Watchpoint) return StopReason::Watchpoint;
      if (counting_ && outcome == Outcome::Retired) ++op_counts_[static_cast<std::size_t>(event.op)];
      observed();
      continue;
    }
    // Translated blocks run only up to the horizon: each one runs whole
    // only when it ends at or before it. The stop flag is no event of the
    // guest, so blocks may pass its poll by a little rather than leave the
    // steps before it to the interpreter.
    if (jit_ != nullptr && !interpret) {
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
      if (instruction<true>(&retired, false) == Outcome::Retired) ++op_counts_[static_cast<std::size_t>(retired.op)];
    } else {
      instruction<false>(nullptr, false);
    }
  }
}

StopReason Machine::run(const RunLimits& limits, Observer* observer) {
  if (!drain_ports()) stop_for_sink();
  const StopReason reason = observer != nullptr || !breakpoints_.empty() || !watchpoints_.empty()
                                ? run_loop<true, false>(limits, observer)
                            : counting_ ? run_loop<false, true>(limits, nullptr)
                                        : run_loop<false, false>(limits, nullptr);
  if (!drain_ports()) stop_for_sink();
  return reason;
}

Event Machine::step() {
  Event event;
  skip_breakpoint_ = true;
  advance<true>(&event);
  if (counting_ && event.kind == Event::Kind::Retired) ++op_counts_[static_cast<std::size_t>(event.op)];
  if (!drain_ports()) stop_for_sink();
  return event;
}

}  // namespace thrice
