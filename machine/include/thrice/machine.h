// The board: a big-endian MIPS-I processor with coprocessor 0, 64 KiB of
// address space with RAM below STACK_TOP, and two write-only byte ports.
//
// The machine is a plain object. It owns no thread, reads no clock and
// touches no file: port bytes go to the PortSink its caller gives it, and
// every run returns why it stopped. Two machines built from the same image
// and configuration retire the same instructions and store the same bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "thrice/bus.h"
#include "thrice/cop0.h"
#include "thrice/instruction.h"

namespace thrice {

// Cause.ExcCode values.
enum class ExcCode : std::uint8_t {
  Int = 0,    // interrupt
  AdEL = 4,   // address error on a fetch or load
  AdES = 5,   // address error on a store
  IBE = 6,    // bus error on a fetch
  DBE = 7,    // bus error on a load or store
  Sys = 8,    // SYSCALL
  Bp = 9,     // BREAK
  RI = 10,    // reserved instruction
  CpU = 11,   // coprocessor unusable
  Ov = 12,    // arithmetic overflow
};

inline constexpr std::array kExcCodes = {ExcCode::Int, ExcCode::AdEL, ExcCode::AdES, ExcCode::IBE, ExcCode::DBE,
                                         ExcCode::Sys, ExcCode::Bp,   ExcCode::RI,   ExcCode::CpU, ExcCode::Ov};
inline constexpr std::size_t kExcCodeSlots = 32;

// The mnemonic of an exception code ("AdEL"), or "" for a code the board
// never raises.
std::string_view exc_name(ExcCode code);
// The mnemonic, or the code's number in decimal when it has none ("13").
std::string exc_label(ExcCode code);
std::optional<ExcCode> exc_from_name(std::string_view name);

// One byte stored to a port, with the retired count of the instruction that
// stored it (that instruction included), in one word: the byte in bits 0-7,
// the port in bit 8, the count above (55 bits, a year of guest time at a
// billion instructions a second).
class PortByte {
 public:
  static constexpr unsigned kPortShift = 8;
  static constexpr unsigned kCountShift = 9;
  static constexpr std::uint64_t kPortBit = std::uint64_t{1} << kPortShift;
  constexpr PortByte() = default;
  constexpr PortByte(std::uint64_t count, Port port, std::uint8_t byte)
      : bits_(count << kCountShift | static_cast<std::uint64_t>(port) << kPortShift | byte) {}
  constexpr std::uint64_t count() const { return bits_ >> kCountShift; }
  constexpr Port port() const { return static_cast<Port>((bits_ >> kPortShift) & 1); }
  constexpr std::uint8_t byte() const { return static_cast<std::uint8_t>(bits_); }

  // For sinks that take batches: the byte of every record into `out`, which
  // has room for them all, and whether every record was a message byte.
  // One plain loop over whole words, which the compiler turns into vector
  // code; a sink redoes the rare batch that holds a console byte.
  static bool copy_message_bytes(std::span<const PortByte> records, char* out) {
    std::uint64_t ports = 0;
    for (const PortByte& r : records) {
      ports |= r.bits_;
      *out++ = static_cast<char>(r.bits_);
    }
    return (ports & kPortBit) == 0;
  }

 private:
  std::uint64_t bits_ = 0;
};
static_assert(static_cast<unsigned>(Port::Message) == 0 && static_cast<unsigned>(Port::Console) == 1);

// Receives every byte stored to a port, in order. Returning false asks the
// machine to stop once the storing instruction has retired.
//
// A sink that can say how many more bytes it will surely take without asking
// to stop (quiet_bytes) lets the machine hold up to that many back and hand
// them over in batches, in order, before any later byte and before a run or
// step returns. A sink that does not say gets each byte as it is stored.
class PortSink {
 public:
  virtual ~PortSink() = default;
  virtual bool port_byte(Port port, std::uint8_t byte) = 0;
  virtual std::uint64_t quiet_bytes() const { return 0; }
  virtual bool port_bytes(std::span<const PortByte> bytes) {
    for (const PortByte& b : bytes) {
      if (!port_byte(b.port(), b.byte())) return false;
    }
    return true;
  }
  // The same batch with the byte of each record beside it in `bytes` (one
  // char per record, in order), and whether every one went to the message
  // port: a sink that writes bytes out takes them from there as they are.
  virtual bool port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) {
    static_cast<void>(bytes);
    static_cast<void>(message_only);
    return port_bytes(records);
  }
};

// How the machine runs unobserved code: the interpreter, the reference for
// every rule, or blocks translated to host code (x86-64 hosts only). Observed
// runs, step() and debug points always use the interpreter.
enum class Engine : std::uint8_t { Interpreter, Jit };

// True when this build has the translator.
bool jit_available();
std::string_view engine_name(Engine engine);
std::optional<Engine> engine_from_name(std::string_view name);  // "interp" or "jit"
// The engine a MachineConfig starts with: the library's one piece of global
// state, a process-wide value that is the fastest engine built until a
// program (the tool, the tests' main, from THRICE_ENGINE) sets another.
// Setting MachineConfig::engine does not depend on it.
Engine default_engine();
void set_default_engine(Engine engine);

// An exception raised once, at the boundary where the retired count is `at`.
struct InjectedFault {
  ExcCode kind;
  std::uint64_t at;
};

// An exception raised every time the instruction at `address` is about to
// run, after its fetch has succeeded.
struct RecurringFault {
  ExcCode kind;
  std::uint32_t address;
};

struct MachineConfig {
  std::uint32_t reset_status = 0;
  // An interrupt request after each instruction that brings the retired
  // count to a multiple of this; 0 for none.
  std::uint64_t tick = 0;
  // Interrupt requests made when the retired count reaches each value.
  std::vector<std::uint64_t> irq_at;
  std::vector<InjectedFault> faults;
  std::vector<RecurringFault> recurring_faults;
  // Jit falls back to the interpreter where the build has no translator.
  Engine engine = default_engine();
  // Jit: code is interpreted until runs of it have started at its address
  // this many times, then translated (1: at once). What runs only a few
  // times, as most of what comes before the first line does, costs less
  // to interpret than to translate. At most 255.
  std::uint8_t translate_after = 16;
  // The R3000's load delay: the instruction right after a load (LB LBU LH
  // LHU LW LWL LWR) or MFC0 that reads the loaded register sees its old
  // value. LWL and LWR take the value an immediately preceding load leaves
  // in their rt, so a pair into one register merges. An exception entry
  // ends the delay: the handler, and the victim run again, see the value.
  // Off: the value is usable at once, as on a core that interlocks. With
  // it on, the translator leaves to the interpreter each load whose next
  // instruction may read what it loads, and that next instruction.
  bool load_delay = false;
};

// What the MIPS-I architecture leaves open, as a run meets it (see
// Machine::set_hazard_sink).
enum class HazardKind : std::uint8_t {
  LoadDelay,          // reads the register the instruction before loads (a load or MFC0)
  HiLo,               // writes HI (LO) within two instructions after MFHI (MFLO)
  BranchInDelaySlot,  // a branch or jump as the delay slot of another
  JalrLinkTarget,     // JALR whose link register rd is its target register rs
  LinkTestsRa,        // BLTZAL or BGEZAL whose rs is ra, the register it links
};
inline constexpr std::array kHazardKinds = {HazardKind::LoadDelay, HazardKind::HiLo, HazardKind::BranchInDelaySlot,
                                            HazardKind::JalrLinkTarget, HazardKind::LinkTestsRa};
// "load-delay", "hi-lo", "branch-in-delay-slot", "jalr-link-target",
// "link-tests-ra".
std::string_view hazard_name(HazardKind kind);

// One hazard: the instruction about to run, and the earlier one it meets.
struct Hazard {
  HazardKind kind = HazardKind::LoadDelay;
  std::uint64_t count = 0;  // the instruction's number as the trace gives it: retired before it + 1
  std::uint32_t pc = 0;
  std::uint32_t word = 0;
  // LoadDelay: the load or MFC0; HiLo: the MFHI or MFLO; BranchInDelaySlot:
  // the branch whose slot this is; otherwise pc.
  std::uint32_t earlier_pc = 0;
  std::uint32_t earlier_word = 0;
  // LoadDelay: the register read; HiLo: 0 for HI, 1 for LO; otherwise 0.
  std::uint8_t reg = 0;
};

// Receives each hazard as the run meets it, before the instruction runs.
// Returning false stops run() there with StopReason::Hazard; the next run
// performs that instruction without reporting it again. step() reports but
// does not stop.
class HazardSink {
 public:
  virtual ~HazardSink() = default;
  virtual bool hazard(const Hazard& hazard) = 0;
};

enum class StopReason : std::uint8_t {
  InstructionLimit,  // the retired count reached RunLimits::until
  SinkStop,          // the port sink asked to stop
  StopRequested,     // RunLimits::stop became true (a signal, a timer, a debugger)
  Breakpoint,        // the next instruction's address is a breakpoint
  Watchpoint,        // the next instruction would store into a watched range
  EventLimit,        // RunLimits::events steps have passed in this run
  Hazard,            // the hazard sink asked to stop before the next instruction
};

std::string_view stop_reason_name(StopReason reason);

struct RunLimits {
  // Stop once the retired count reaches this value (an absolute count).
  std::uint64_t until = std::numeric_limits<std::uint64_t>::max();
  // Polled every few thousand steps; the run stops soon after it is set.
  const std::atomic<bool>* stop = nullptr;
  // Stop after this many steps of this run, instructions retired and
  // exceptions taken together (0: no limit). Unlike `until`, it also ends a
  // run in which a recurring fault lets no instruction retire.
  std::uint64_t events = 0;
};

// What an instruction wrote, for traces and lock-step comparison.
enum class Dest : std::uint8_t { None, Gpr, Hi, Lo, HiLo, Cop0 };

// One step of the machine: either an instruction retired or an exception
// (or interrupt) was taken. Fields not named for a kind are zero.
struct Event {
  enum class Kind : std::uint8_t { Retired, Exception };
  Kind kind = Kind::Retired;
  std::uint64_t count = 0;  // retired instructions, this one included
  std::uint32_t pc = 0;     // the retired instruction, or the exception's victim
  std::uint32_t word = 0;   // the instruction word (0 when the fetch failed)
  Op op = Op::Reserved;

  // Retired.
  Dest dest = Dest::None;
  std::uint8_t dest_index = 0;   // the GPR or coprocessor 0 register
  std::uint32_t dest_value = 0;  // for HiLo: HI
  std::uint32_t dest_value2 = 0; // for HiLo: LO
  bool stored = false;
  std::uint8_t store_size = 0;   // bytes written (SWL/SWR: 1 to 4)
  std::uint32_t store_address = 0;
  std::uint32_t store_value = 0; // the stored bytes, big-endian, right-aligned
  bool loaded = false;           // a load read memory
  std::uint32_t load_address = 0;  // the first byte it read (LWR: the start of its word)

  // Exception.
  ExcCode exc = ExcCode::Int;
  std::uint32_t epc = 0;
  std::uint32_t cause = 0;
  std::uint32_t badvaddr = 0;

  bool operator==(const Event&) const = default;
};

// Sees every event of a run, at some cost; without one the machine runs its
// fast path.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void on_event(const Event& event) = 0;
};

struct Counters {
  std::uint64_t instructions = 0;
  std::array<std::uint64_t, kExcCodeSlots> exceptions{};  // by ExcCode value
  std::uint64_t interrupts() const { return exceptions[static_cast<std::size_t>(ExcCode::Int)]; }
  std::uint64_t exceptions_total() const;
};

class Machine;

namespace jit {
class Translator;
struct Access;

// A machine's hold on its translator. Translated code names the machine it
// was made for, so a copy of the handle starts empty: the copied machine
// makes a translator of its own when it next runs. What the original's
// blocks counted goes with the copy.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(const Handle& other);
  Handle& operator=(const Handle& other);

  Translator* get() const { return translator_.get(); }
  Translator* operator->() const { return translator_.get(); }
  // The machine wants translated code: made at construction, or copied from
  // a machine that had it. False once a host has refused it.
  bool wanted() const { return wanted_; }
  // Makes the translator unless it is made already; false when the host
  // refuses it, which leaves the machine on the interpreter.
  bool make(Machine& machine, bool counting);
  // Drops every count: the translator's and those carried from a copy.
  void set_counting(bool on);
  void add_operation_counts(std::array<std::uint64_t, kOpCount>& counts) const;

 private:
  std::unique_ptr<Translator> translator_;
  bool wanted_ = false;
  // The counts of the blocks of the machines this one was copied from.
  std::array<std::uint64_t, kOpCount> carried_{};
};
}  // namespace jit

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  // A copy continues exactly as the original would, with its own
  // translated code.
  Machine(const Machine& other) = default;
  Machine& operator=(const Machine& other) = default;

  // The whole architectural state, and the progress of the configured
  // interrupt and fault schedule; restoring a snapshot into a machine makes
  // it continue exactly as the machine it was taken from.
  struct Snapshot;
  Snapshot snapshot() const;
  void restore(const Snapshot& snapshot);

  const MachineConfig& config() const { return config_; }
  void set_sink(PortSink* sink);
  // Hazard detection: with a sink, every instruction is checked for the
  // cases the architecture leaves open before it runs, on the interpreter.
  // Null (the default) turns it off. Detection starts from the next
  // instruction; what the instructions before it left is not known.
  void set_hazard_sink(HazardSink* sink);
  // The engine unobserved runs use (Interpreter when the build has no
  // translator).
  Engine engine() const;

  // Writes RAM directly, as a loader or debugger does: false, and nothing
  // written, when any byte is not RAM (a port or no memory).
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // Reads RAM directly: false when any byte is not RAM.
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) const;
  // Reset: pc 0, kernel mode, registers and HI/LO 0, Status as configured,
  // counters and the event schedule from the start. Memory is kept.
  void reset();

  std::uint32_t pc() const { return state_.pc; }
  // Sends execution to an address, as a debugger or test harness does. The
  // next instruction is not in a delay slot, nor in a load delay.
  void set_pc(std::uint32_t pc);
  // The address of the instruction after the next one: the target of a
  // taken branch while the next instruction is its delay slot.
  std::uint32_t npc() const { return state_.npc; }
  // True when the next instruction sits in a branch delay slot.
  bool in_delay_slot() const { return state_.delay_slot; }
  std::uint32_t reg(unsigned index) const { return state_.gpr[index & 0x1F]; }
  void set_reg(unsigned index, std::uint32_t value);
  std::uint32_t hi() const { return state_.hi; }
  std::uint32_t lo() const { return state_.lo; }
  void set_hi(std::uint32_t value) { state_.hi = value; }
  void set_lo(std::uint32_t value) { state_.lo = value; }
  // With load_delay: the register the next instruction reads as it was
  // before the last instruction, a load or MFC0, wrote it (0: none);
  // reg() gives the loaded value. set_reg() of that register ends the delay.
  unsigned delayed_register() const { return config_.load_delay ? state_.pipeline.load_reg : 0; }
  // Coprocessor 0 as MFC0 reads it.
  std::uint32_t cop0(unsigned index) const;
  // Sets a coprocessor 0 register outright, read-only ones included, as a
  // debugger does.
  void set_cop0(unsigned index, std::uint32_t value);
  bool interrupt_pending() const { return state_.irq_pending; }
  // Raises the interrupt line now, as a device outside the configured
  // schedule does: the request is pending at once and is taken at the next
  // boundary where Status.IEc is 1; it merges with one already pending.
  void request_interrupt() {
    state_.irq_pending = true;
    lower_horizon();
  }
  const Counters& counters() const { return state_.counters; }
  // Retired instructions by operation, counted on either engine without
  // observing the run: the interpreter counts each instruction, translated
  // blocks count how often each of their exits is taken and derive the
  // operations from their own words. Off by default; turning it on or off,
  // and reset(), start the counts from zero. Not part of a snapshot.
  void count_operations(bool on);
  std::array<std::uint64_t, kOpCount> operation_counts() const;
  // Blocks of guest code translated to host code by this machine's
  // translator so far (0 on the interpreter), for tests and benchmarks.
  std::uint64_t translated_blocks() const;

  // Runs until a limit, the sink or a debug point stops it.
  StopReason run(const RunLimits& limits = {}, Observer* observer = nullptr);
  // Runs until the retired count reaches `count`.
  StopReason run_to(std::uint64_t count) { return run(RunLimits{count, nullptr}); }
  // Advances by one event: one instruction retired or one exception taken.
  // Breakpoints and watchpoints do not apply. A stop the sink asks for here
  // makes the next run() return SinkStop at once.
  Event step();

  // Breakpoints stop a run before the instruction at the address runs;
  // watchpoints stop it before a store that would write into the range.
  // A run that starts on either performs that instruction. Neither touches
  // guest memory.
  void add_breakpoint(std::uint32_t address);
  void remove_breakpoint(std::uint32_t address);
  void add_watchpoint(std::uint32_t address, std::uint32_t length);
  void remove_watchpoint(std::uint32_t address, std::uint32_t length);
  // The first address of the store that last stopped at a watchpoint.
  std::uint32_t watch_hit() const { return watch_hit_; }
  std::uint32_t watch_hit_length() const { return watch_hit_length_; }

 private:
  friend struct jit::Access;

  // What the last instructions leave for the next ones, in runs with the
  // load delay or hazard detection; an exception entry clears it.
  struct Pipeline {
    std::uint8_t load_reg = 0;   // the GPR the last instruction loaded (a load or MFC0), 0 for none
    bool load_forwards = false;  // it was a load, whose value LWL and LWR merge with
    std::uint32_t load_old = 0;  // that register before the load: what the next instruction reads
    std::uint32_t load_pc = 0, load_word = 0;
    std::uint8_t hilo_window[2] = {0, 0};  // instructions left after MFHI, MFLO in which a write is a hazard
    std::uint32_t hilo_pc[2] = {0, 0};
    std::uint32_t hilo_word[2] = {0, 0};
    std::uint32_t last_pc = 0, last_word = 0;  // the instruction retired last
    bool operator==(const Pipeline&) const = default;
  };

  struct State {
    std::array<std::uint32_t, 32> gpr{};
    std::uint32_t hi = 0, lo = 0;
    std::uint32_t pc = 0, npc = 4;
    bool delay_slot = false;
    std::uint32_t status = 0, cause = 0, epc = 0, badvaddr = 0;
    bool irq_pending = false;
    std::uint64_t next_tick = 0;
    std::size_t next_irq = 0;    // index into the sorted irq_at list
    std::size_t next_fault = 0;  // index into the sorted fault list
    std::uint64_t scheduled_at = std::numeric_limits<std::uint64_t>::max();  // count last scheduled
    std::uint64_t next_event = 0;  // the next count at which the schedule acts
    Pipeline pipeline;
    Counters counters;
    Bus bus;
  };

  // What one advance did.
  enum class Outcome : std::uint8_t { Retired, Exception, Breakpoint, Watchpoint, Hazard };

  // The next instruction, decoded once and kept until a store changes it.
  struct Decoded {
    std::uint32_t word = 0;
    Op op = Op::Reserved;
    bool valid = false;
    bool recurring = false;
    ExcCode recurring_kind = ExcCode::Int;
  };

  bool boundary(Event* event);
  // One step as step() makes it: the boundary, then the instruction,
  // observed.
  Outcome advance(Event* event);
  // kObserved: record the event in `event` and keep breakpoints and
  // watchpoints in force; otherwise `event` is null and the step is the
  // fast one.
  // kTracked: the load delay or hazard detection is on, and the pipeline
  // state is kept.
  template <bool kObserved, bool kTracked = false>
  Outcome instruction(Event* event, bool skip_breakpoint);
  // kCounting: the interpreter's steps count operations (unobserved only).
  template <bool kObserved, bool kCounting, bool kTracked>
  StopReason run_loop(const RunLimits& limits, Observer* observer);
  template <bool kObserved, bool kTracked = false>
  bool execute(Instruction insn, Op op, Event* event);
  bool tracked() const { return config_.load_delay || hazard_sink_ != nullptr; }
  // Reports the hazards of the instruction about to run; false when the
  // sink asks to stop.
  bool check_hazards(Instruction insn, Op op);
  // What a retired instruction leaves in the pipeline state.
  void track_retired(Instruction insn, Op op, std::uint32_t pc, std::uint32_t old_value);
  // With the load delay: whether the word at pc is a load whose next
  // instruction may read what it loads: the word after it, or, in a branch
  // delay slot, the branch's target (any, after JR or JALR). Translated
  // code keeps no pipeline state and must leave such a load to the
  // interpreter; every other load gives the same result either way. A load
  // judged by its branch's target is noted there, so that a store into the
  // target drops the load's translated block.
  bool load_delay_matters(std::uint32_t pc);

  void schedule();
  // The one place that brings the run loop back to its boundary checks at
  // once: after an exception, a write to Status, an interrupt request, a
  // sink's stop.
  void lower_horizon() { check_at_ = 0; }
  // The sink asked to stop: the run ends just after the storing instruction.
  void stop_for_sink() {
    sink_stop_ = true;
    lower_horizon();
  }
  void raise(ExcCode code, std::optional<std::uint32_t> badvaddr = std::nullopt, unsigned ce = 0);
  void take_exception(ExcCode code, std::optional<std::uint32_t> badvaddr, unsigned ce, Event* event);
  void take_injected(ExcCode kind, Event* event);
  bool kernel_mode() const { return (state_.status & cop0::kStatusKUc) == 0; }
  // MTC0: the register's program_bits take the value, the rest keep theirs.
  void write_cop0(unsigned index, std::uint32_t value);
  // Stores the bits of `value` under `mask` into a register of the board.
  void store_cop0(unsigned index, std::uint32_t value, std::uint32_t mask);
  Decoded& decoded(std::uint32_t address);
  void invalidate(std::uint32_t address, std::uint32_t length);
  void rebuild_decode_cache();
  bool store_hits_watchpoint(std::uint32_t address, std::uint32_t length) const;
  // What a store instruction (an op whose row says it stores) is about to
  // do, under the one rule that execution and the watchpoint check share.
  struct StoreAccess {
    std::uint32_t effective;  // the address the instruction names
    std::uint32_t address;    // the first byte written
    std::uint32_t length;     // bytes written
    AccessKind kind;
    std::uint32_t value;      // the bytes written, big-endian, right-aligned
    bool address_error;       // misaligned, or above user space in user mode
  };
  StoreAccess store_access(Instruction insn, Op op) const;

  // Port bytes held back for the sink, in order.
  struct PortBuffer {
    static constexpr std::size_t kCapacity = 4096;
    std::uint64_t length = 0;
    std::uint64_t quiet = 0;    // hold back no more than this many
    std::uint64_t console = 0;  // how many of them are console bytes
    std::array<PortByte, kCapacity> bytes{};
    std::array<char, kCapacity> text{};  // the byte of each record
  };
  // A byte stored to a port by the instruction that retires as number
  // count + 1; false when the sink asks to stop.
  bool port_out(Port port, std::uint8_t byte);
  bool drain_ports();
  // The words a store must invalidate: decoded by the interpreter or
  // covered by a translated block.
  static constexpr std::uint8_t kWordDecoded = 1 << 0;
  static constexpr std::uint8_t kWordTranslated = 1 << 1;
  // With the load delay: a word a translated load was judged by, the word
  // after it or its branch's target (see load_delay_matters), so that a
  // store there, translated or not, reaches invalidate().
  static constexpr std::uint8_t kWordJudgesLoad = 1 << 2;

  MachineConfig config_;
  State state_;
  PortSink* sink_ = nullptr;
  PortBuffer ports_;
  std::vector<std::uint8_t> code_words_;
  jit::Handle jit_;
  bool sink_stop_ = false;
  bool counting_ = false;
  std::array<std::uint64_t, kOpCount> op_counts_{};  // the interpreter's part
  // The fast path makes its boundary checks once the count reaches this.
  std::uint64_t check_at_ = 0;

  std::vector<Decoded> decode_cache_;
  // Branch target word -> the words of translated loads judged by it.
  std::unordered_multimap<std::uint32_t, std::uint32_t> judged_by_target_;
  std::vector<std::uint32_t> breakpoints_;
  struct Watch {
    std::uint32_t address, length;
  };
  std::vector<Watch> watchpoints_;
  std::uint32_t watch_hit_ = 0;
  std::uint32_t watch_hit_length_ = 0;
  bool skip_breakpoint_ = false;
  HazardSink* hazard_sink_ = nullptr;
  bool hazard_stops_ = true;  // false inside step(): hazards are reported only
  // The hazards of the instruction at this pc and count were reported and
  // the run stopped: the next run performs it.
  bool hazard_passed_ = false;
  std::uint32_t hazard_passed_pc_ = 0;
  std::uint64_t hazard_passed_count_ = 0;
  // Per instruction in a tracked run: the GPR execute() wrote, and the
  // value LWL and LWR merge with when a load before them forwards it.
  unsigned written_ = 0;
  bool forward_ = false;
  std::uint32_t forwarded_ = 0;
};

struct Machine::Snapshot {
  State state;
};

}  // namespace thrice
