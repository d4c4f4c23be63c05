#include "thrice/machine.h"

#include <algorithm>

#include "jit/translator.h"

namespace thrice {

namespace {

// Shared by the whole process and read or set from any thread. Relaxed order is enough because no
// other data is published through it.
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
  return "";
}

// A code without a name is shown as its decimal number, so the label is never empty.
std::string exc_label(ExcCode code) {
  const std::string_view name = exc_name(code);
  return name.empty() ? std::to_string(static_cast<unsigned>(code)) : std::string(name);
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
    case StopReason::Hazard: return "hazard";
  }
  return "?";
}

std::uint64_t Counters::exceptions_total() const {
  std::uint64_t total = 0;
  for (std::uint64_t n : exceptions) total += n;
  return total;
}

// The schedule walks both lists forward with an index, so they must be in ascending order before
// the first reset. The stable sort keeps faults with equal counts in their configured order.
Machine::Machine(MachineConfig config)
    : config_(std::move(config)), code_words_(board::kRamEnd / 4), decode_cache_(board::kRamEnd / 4) {
  std::sort(config_.irq_at.begin(), config_.irq_at.end());
  std::stable_sort(config_.faults.begin(), config_.faults.end(),
                   [](const InjectedFault& a, const InjectedFault& b) { return a.at < b.at; });
  if (config_.engine == Engine::Jit) jit_.make(*this, counting_);
  reset();
}

Machine::~Machine() = default;

namespace jit {

Handle::Handle() = default;
Handle::~Handle() = default;

// The translator is bound to one machine and is not copied. Its counts are folded into carried_,
// and the copied wanted_ makes the next run build a new translator.
Handle::Handle(const Handle& other) : wanted_(other.wanted_) { other.add_operation_counts(carried_); }

Handle& Handle::operator=(const Handle& other) {
  // Without this check, self-assignment would throw away the live translator.
  if (this == &other) return *this;
  std::array<std::uint64_t, kOpCount> counts{};
  other.add_operation_counts(counts);
  translator_.reset();
  wanted_ = other.wanted_;
  carried_ = counts;
  return *this;
}

// Does nothing if a translator exists. When none can be made, wanted_ turns false, so the machine
// reports the interpreter and later runs do not try again.
bool Handle::make(Machine& machine, bool counting) {
  if (translator_ != nullptr) return true;
  translator_ = make_translator(machine);
  wanted_ = translator_ != nullptr;
  if (translator_ != nullptr) translator_->set_counting(counting);
  return wanted_;
}

void Handle::set_counting(bool on) {
  // Carried counts go whether counting is turned on or off, so a new count starts at zero.
  carried_ = {};
  if (translator_ != nullptr) translator_->set_counting(on);
}

// Adds to the caller's array instead of overwriting it, which lets operation_counts start from the
// interpreter's own totals.
void Handle::add_operation_counts(std::array<std::uint64_t, kOpCount>& counts) const {
  for (std::size_t i = 0; i < kOpCount; ++i) counts[i] += carried_[i];
  if (translator_ != nullptr) translator_->add_operation_counts(counts);
}

}  // namespace jit

void Machine::count_operations(bool on) {
  counting_ = on;
  op_counts_ = {};
  jit_.set_counting(on);
}

std::array<std::uint64_t, kOpCount> Machine::operation_counts() const {
  std::array<std::uint64_t, kOpCount> counts = op_counts_;
  jit_.add_operation_counts(counts);
  return counts;
}

std::uint64_t Machine::translated_blocks() const { return jit_.get() != nullptr ? jit_->blocks_made() : 0; }

Engine Machine::engine() const { return jit_.wanted() ? Engine::Jit : Engine::Interpreter; }

void Machine::set_sink(PortSink* sink) {
  // Bytes already buffered belong to the old sink. The second drain finds the buffer empty and
  // serves to fetch the new sink's quiet allowance.
  if (!drain_ports()) stop_for_sink();
  sink_ = sink;
  drain_ports();
}

bool Machine::port_out(Port port, std::uint8_t byte) {
  if (sink_ == nullptr) return true;
  if (ports_.length < ports_.quiet) {
    ports_.text[ports_.length] = static_cast<char>(byte);
    ports_.bytes[ports_.length++] = PortByte{state_.counters.instructions + 1, port, byte};
    if (port == Port::Console) ++ports_.console;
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
    if (sink_ != nullptr) {
      more = sink_->port_batch(std::span(ports_.bytes.data(), ports_.length),
                               std::string_view(ports_.text.data(), ports_.length), ports_.console == 0);
    }
    ports_.length = 0;
    ports_.console = 0;
  }
  ports_.quiet = sink_ != nullptr ? std::min<std::uint64_t>(PortBuffer::kCapacity, sink_->quiet_bytes()) : 0;
  return more;
}

Machine::Snapshot Machine::snapshot() const { return Snapshot{state_}; }

void Machine::restore(const Snapshot& snapshot) {
  state_ = snapshot.state;
  sink_stop_ = false;
  hazard_passed_ = false;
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
  hazard_passed_ = false;
  rebuild_decode_cache();
  // The operation counts start again with the retired count.
  count_operations(counting_);
  // A request at count 0 is pending from reset, visible before any step.
  schedule();
}

bool Machine::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (!state_.bus.poke(address, bytes)) return false;
  // Runs after the write has succeeded; a refused write leaves the caches as they were.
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
  state_.pipeline = Pipeline{};
  hazard_passed_ = false;
}

void Machine::set_reg(unsigned index, std::uint32_t value) {
  if ((index & 0x1F) == 0) return;
  state_.gpr[index & 0x1F] = value;
  // The value written is the one the next instruction reads.
  if (state_.pipeline.load_reg == (index & 0x1F)) state_.pipeline.load_reg = 0;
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

// Removes one matching entry, so a watchpoint added twice needs removing twice. Length 0 matches
// as 1, just as when adding.
void Machine::remove_watchpoint(std::uint32_t address, std::uint32_t length) {
  const std::uint32_t len = std::max<std::uint32_t>(length, 1);
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(),
                               [&](const Watch& w) { return w.address == address && w.length == len; });
  if (it != watchpoints_.end()) watchpoints_.erase(it);
}

bool Machine::store_hits_watchpoint(std::uint32_t address, std::uint32_t length) const {
  for (const Watch& w : watchpoints_) {
    // The sums are 64-bit so that a range at the top of the address space does not wrap. A 4-byte
    // watch at 0x100 is hit by a 2-byte store at 0x102, but not by one at 0x104.
    const std::uint64_t a = address, w0 = w.address;
    if (a < w0 + w.length && w0 < a + length) return true;
  }
  return false;
}

// The address must lie below kRamEnd, as the index is not checked.
Machine::Decoded& Machine::decoded(std::uint32_t address) { return decode_cache_[address >> 2]; }

void Machine::invalidate(std::uint32_t address, std::uint32_t length) {
  if (length == 0 || address >= board::kRamEnd) return;
  // The common case: data, in one word nothing was made of.
  if (!config_.load_delay && (address & 3) + length <= 4 && code_words_[address >> 2] == 0) return;
  const std::uint32_t last = std::min<std::uint32_t>(address + length - 1, board::kRamEnd - 1);
  std::uint32_t first_word = address >> 2, last_word = last >> 2;
  // With the load delay, whether a load was translated depends on the
  // words on either side of it.
  if (config_.load_delay) {
    if (first_word > 0) --first_word;
    if (last_word + 1 < board::kRamEnd / 4) ++last_word;
  }
  for (std::uint32_t word = first_word; word <= last_word; ++word) {
    const std::uint8_t uses = code_words_[word];
    if (uses == 0) continue;
    decode_cache_[word].valid = false;
    if ((uses & kWordTranslated) && jit_.get() != nullptr) jit_->invalidate_word(word);
    if (uses & kWordJudgesLoad) {
      const auto [begin, end] = judged_by_target_.equal_range(word);
      for (auto it = begin; it != end; ++it) {
        if (jit_.get() != nullptr) jit_->invalidate_word(it->second);
      }
      judged_by_target_.erase(begin, end);
    }
    code_words_[word] = 0;
  }
}

void Machine::rebuild_decode_cache() {
  for (Decoded& d : decode_cache_) d = Decoded{};
  std::fill(code_words_.begin(), code_words_.end(), 0);
  judged_by_target_.clear();
  if (jit_.get() != nullptr) jit_->flush();
  for (const RecurringFault& f : config_.recurring_faults) {
    if ((f.address & 3) == 0 && Bus::is_ram(f.address, 4)) {
      Decoded& d = decoded(f.address);
      d.recurring = true;
      d.recurring_kind = f.kind;
    }
  }
}

}  // namespace thrice
