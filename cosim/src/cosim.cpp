// The C interface over the machine and the loader: a handle that owns one
// board, its image and the port streams, and the comparison of a core's
// records with the board's events. Every entry point catches whatever the
// C++ code below throws and turns it into a status and a message.
#include "thrice/cosim.h"

#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "thrice/board.h"
#include "thrice/hex.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"
#include "relax.h"

namespace {

using thrice::Event;

// A port byte the model stored that the core's bus has yet to deliver, with
// the store that made it and the cycle in which it retired.
struct PortByte {
  std::uint32_t port = 0;
  std::uint8_t byte = 0;
  std::uint64_t count = 0;
  std::uint32_t pc = 0;
  std::uint32_t word = 0;
  std::uint64_t cycle = 0;
};

// The port streams, kept whole for thrice_cosim_read_port and passed on to
// the caller's callback; with bus checks, each byte also waits in `pending`
// until the core's bus delivers it.
class Streams : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port port, std::uint8_t byte) override {
    const auto which = port == thrice::Port::Message ? THRICE_COSIM_PORT_MESSAGE : THRICE_COSIM_PORT_CONSOLE;
    bytes[which].push_back(byte);
    if (track) pending.push_back(PortByte{which, byte});
    if (callback != nullptr) callback(user, which, byte);
    return true;
  }
  std::vector<std::uint8_t> bytes[2];
  thrice_cosim_port_callback callback = nullptr;
  void* user = nullptr;
  bool track = false;
  std::deque<PortByte> pending;
};

// What a retirement read: its rs and rt registers as the instruction saw
// them (with the load delay, a register in its delay slot gives its old
// value) and a load's bytes, as version 4's records carry them.
struct Reads {
  std::uint32_t rs_value = 0, rt_value = 0;
  std::uint32_t load_size = 0, load_address = 0, load_value = 0;
};

// The first hazard the board meets in a step, for THRICE_COSIM_STOP_AT_HAZARD.
class Hazards : public thrice::HazardSink {
 public:
  bool hazard(const thrice::Hazard& hazard) override {
    if (listening && !met) met = hazard;
    return true;
  }
  bool listening = true;  // off while the model looks one event ahead
  std::optional<thrice::Hazard> met;
};

constexpr std::uint32_t kPorts = 2;
constexpr std::uint32_t kGprs = 32;
constexpr std::uint32_t kCop0Registers = 32;
constexpr std::uint32_t kMsgPort = thrice::board::kMsgPort;
constexpr std::uint32_t kConsolePort = thrice::board::kConsolePort;
constexpr std::size_t kHistory = 8;
// Retirements after its store by which a port byte must have reached the
// bus, for a testbench that does not pass its clock.
constexpr std::uint64_t kBusGrace = 64;

// "00000ff0": a word as the reports print it, eight digits, no prefix.
std::string hex8(std::uint32_t value) {
  std::string text;
  thrice::append_hex(text, value, 8);
  return text;
}

// An error that becomes a status and message at the boundary.
struct Failure {
  thrice_cosim_status status;
  std::string message;
};

// Runs `body` and returns its status. Whatever it throws becomes a status
// (the Failure's own, else E_INTERNAL) and, in `thrown`, the words for it:
// no C++ exception crosses the C boundary.
template <class Body>
thrice_cosim_status catching(std::optional<std::string>& thrown, Body&& body) {
  try {
    return body();
  } catch (const Failure& f) {
    thrown = f.message;
    return f.status;
  } catch (const std::bad_alloc&) {
    thrown = "out of memory";
  } catch (const std::exception& e) {
    thrown = e.what();
  } catch (...) {
    thrown = "unexpected failure";
  }
  return THRICE_COSIM_E_INTERNAL;
}

// The config as this library reads it: a version 1 struct is the first
// fields of a version 2 one, and leaves the rest zero.
thrice_cosim_config read_config(const thrice_cosim_config* config, size_t config_size) {
  thrice_cosim_config result{};
  if (config == nullptr) return result;
  if (config_size != sizeof(thrice_cosim_config) && config_size != THRICE_COSIM_CONFIG_V1_SIZE) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, "config struct is " + std::to_string(config_size) +
                                                  " bytes, this library's is " +
                                                  std::to_string(sizeof(thrice_cosim_config)) + " (version 1's " +
                                                  std::to_string(THRICE_COSIM_CONFIG_V1_SIZE) + ")"};
  }
  std::memcpy(&result, config, config_size);
  if (result.reserved != 0) throw Failure{THRICE_COSIM_E_ARGUMENT, "config reserved field is not 0"};
  if ((result.drives & ~THRICE_COSIM_DRIVES_ALL) != 0) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "config drives has unknown bits " + hex8(result.drives & ~THRICE_COSIM_DRIVES_ALL)};
  }
  constexpr std::uint32_t known_options =
      THRICE_COSIM_HOLD_ON_MISMATCH | THRICE_COSIM_LOAD_DELAY | THRICE_COSIM_STOP_AT_HAZARD;
  if ((result.options & ~known_options) != 0) {
    throw Failure{THRICE_COSIM_E_ARGUMENT, "config options has unknown bits " + hex8(result.options & ~known_options)};
  }
  return result;
}

thrice::MachineConfig machine_config(const thrice_cosim_config& config) {
  thrice::MachineConfig result;
  result.reset_status = config.reset_status;
  result.tick = config.tick;
  result.load_delay = (config.options & THRICE_COSIM_LOAD_DELAY) != 0;
  return result;
}

// "Status, coprocessor 0 writes": what a core that drives `drives` leaves
// uncompared; "" when nothing.
std::string not_compared(std::uint32_t drives) {
  std::string text;
  auto add = [&](const char* what) { text += (text.empty() ? "" : ", ") + std::string(what); };
  if ((drives & THRICE_COSIM_DRIVES_COP0) == 0) add("Status and coprocessor 0 writes");
  if ((drives & THRICE_COSIM_DRIVES_GPR_WRITE) == 0) add("writes to $0");
  if ((drives & THRICE_COSIM_DRIVES_BUS) == 0) add("port stores on the bus");
  if ((drives & THRICE_COSIM_DRIVES_NEXT_PC) == 0) add("the next pc");
  if ((drives & THRICE_COSIM_DRIVES_VICTIM_WRITES) == 0) add("what a trapping instruction writes");
  if ((drives & THRICE_COSIM_DRIVES_OPERANDS) == 0) add("the operands as read");
  if ((drives & THRICE_COSIM_DRIVES_LOAD) == 0) add("what a load reads");
  return text;
}

template <class T>
void check_not_null(const T* pointer, const char* name) {
  if (pointer == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, std::string(name) + " is null"};
}

void copy_message(const std::string& text, char* message, size_t message_size) {
  if (message == nullptr || message_size == 0) return;
  const size_t n = std::min(text.size(), message_size - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

}  // namespace

// Names every model of the process with a number no other model has had,
// so that a snapshot names its model even after that one is destroyed and
// another takes its address.
std::atomic<std::uint64_t> next_model_id{1};

struct thrice_cosim {
  thrice_cosim(thrice::LoadedImage loaded, const thrice_cosim_config& settings)
      : image(std::move(loaded)), options(settings), config(machine_config(settings)), machine(config),
        id(next_model_id.fetch_add(1)) {
    streams.track = (options.drives & THRICE_COSIM_DRIVES_BUS) != 0;
    restart();
  }

  // A fresh board with the image loaded: memory as the image leaves it,
  // every register and the schedule from reset, the streams empty.
  void restart() {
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

  // The board's next event, with HI and LO as it leaves them. With bus
  // checks, the port bytes it stores learn their store and cycle.
  thrice_cosim_event step() {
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

  // What the retired instruction `e` read, from the registers before it
  // and the register in its load delay slot, if any.
  Reads reads(const Event& e, const std::uint32_t (&before)[kGprs], unsigned delayed) const {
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

  // A matching event, kept for the report.
  void remember(const Event& e) {
    history[history_next] = e;
    history_next = (history_next + 1) % kHistory;
    if (history_size < kHistory) ++history_size;
  }
  bool drives(std::uint32_t what) const { return (options.drives & what) != 0; }
  const Reads& reads_of_last() const { return last_reads; }

  thrice::LoadedImage image;
  thrice_cosim_config options;
  thrice::MachineConfig config;
  thrice::Machine machine;
  const std::uint64_t id;
  Streams streams;
  Hazards hazards;
  std::string error;
  std::string report;
  // Counts resets: a snapshot from before the last one cannot give back the
  // port bytes the reset dropped.
  std::uint64_t generation = 0;

  // The core's registers as its records have set them, to list the ones
  // that differ from the model's in a report.
  std::uint32_t core_gpr[kGprs] = {};
  std::uint32_t core_hi = 0, core_lo = 0, core_status = 0;
  // The last matching events, oldest first from history_next.
  std::array<Event, kHistory> history{};
  std::size_t history_size = 0, history_next = 0;
  Event last_event{};
  // What the last retirement read; and for the load delay, the value of the
  // register in the delay slot before its load, and whether that was a load
  // (whose value LWL and LWR merge with) rather than an MFC0.
  Reads last_reads;
  std::uint32_t delay_old = 0;
  bool delay_forwards = false;
  // The cycles and simulation time that thrice_cosim_clock() passes.
  std::uint64_t cycle = 0, time = 0, since_retirement = 0;
  bool clocked = false;
  // The last port byte the bus delivered that matched.
  std::optional<PortByte> last_bus;
  // Waivers, late HI/LO, the time unit (relax.cpp); and port bytes that
  // reached the bus before their store retired, each with the retired
  // count and cycle at its coming, within a window of `bus_window`
  // retirements.
  thrice::relax::Relax relax;
  std::uint32_t bus_window = 0;
  std::deque<PortByte> early;
};

namespace {

// The checks under way, which a snapshot takes with the machine: the port
// bytes waiting for the bus and the last one it delivered, the events and
// registers a report shows, and the cycle, time and stall counts.
struct CheckingState {
  std::deque<PortByte> pending;
  std::optional<PortByte> last_bus;
  Event last_event;
  std::array<Event, kHistory> history;
  std::size_t history_size, history_next;
  std::uint32_t core_gpr[kGprs];
  std::uint32_t core_hi, core_lo, core_status;
  std::uint64_t cycle, time, since_retirement;
  bool clocked;
  std::uint32_t delay_old;
  bool delay_forwards;
  // Port bytes before their store, the HI/LO writers waiting, the waivers'
  // counts.
  std::deque<PortByte> early{};
  thrice::relax::Relax relax{};
};

CheckingState checking_state(const thrice_cosim& c) {
  CheckingState s{c.streams.pending, c.last_bus, c.last_event, c.history, c.history_size, c.history_next, {},
                  c.core_hi,         c.core_lo,  c.core_status, c.cycle,  c.time,         c.since_retirement,
                  c.clocked,         c.delay_old, c.delay_forwards};
  std::copy(std::begin(c.core_gpr), std::end(c.core_gpr), s.core_gpr);
  s.early = c.early;
  s.relax = c.relax;
  return s;
}

void restore_checking_state(thrice_cosim& c, const CheckingState& s) {
  c.streams.pending = s.pending;
  c.last_bus = s.last_bus;
  c.last_event = s.last_event;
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
  c.delay_old = s.delay_old;
  c.delay_forwards = s.delay_forwards;
  c.early = s.early;
  c.relax = s.relax;
}

}  // namespace

struct thrice_cosim_snapshot {
  std::uint64_t owner;  // the model's id
  std::uint64_t generation;
  thrice::Machine::Snapshot state;
  size_t lengths[2];
  CheckingState checking;
};

namespace {

// Runs one entry point's body: the status it returns, or the status and
// message of whatever it threw, recorded on the handle.
template <class Body>
thrice_cosim_status guarded(thrice_cosim* cosim, Body&& body) {
  if (cosim == nullptr) return THRICE_COSIM_E_ARGUMENT;
  std::optional<std::string> thrown;
  // The message stays until a later call fails: a call that succeeds
  // leaves it.
  const thrice_cosim_status status = catching(thrown, body);
  if (thrown) {
    try {
      cosim->error = std::move(*thrown);
    } catch (...) {
      cosim->error.clear();
    }
  }
  return status;
}

// The fields of Status and Cause that a report names, lowest bit first.
struct BitField {
  const char* name;
  unsigned shift;
  unsigned width;
};
constexpr BitField kStatusFields[] = {
    {"IEc", 0, 1}, {"KUc", 1, 1}, {"IEp", 2, 1}, {"KUp", 3, 1}, {"IEo", 4, 1}, {"KUo", 5, 1},
    {"IM", 8, 8},  {"IsC", 16, 1}, {"SwC", 17, 1}, {"PZ", 18, 1}, {"CM", 19, 1}, {"PE", 20, 1},
    {"TS", 21, 1}, {"BEV", 22, 1}, {"RE", 25, 1},  {"CU0", 28, 1}, {"CU1", 29, 1}, {"CU2", 30, 1},
    {"CU3", 31, 1},
};
constexpr BitField kCauseFields[] = {
    {"ExcCode", 2, 5}, {"IP", 8, 8}, {"CE", 28, 2}, {"BD", 31, 1},
};

// "Status.IEp: expected 1, found 0": every field in which two values of a
// coprocessor 0 register differ, and bits outside the named fields by
// number.
template <std::size_t N>
std::string field_differences(const char* reg, const BitField (&fields)[N], std::uint32_t expected,
                              std::uint32_t found) {
  std::string text;
  std::uint32_t covered = 0;
  auto add = [&](const std::string& name, std::uint32_t want, std::uint32_t got, unsigned width) {
    if (!text.empty()) text += "; ";
    auto value = [&](std::uint32_t v) {
      if (width == 1) return std::to_string(v);
      std::string digits;
      thrice::append_hex(digits, v, thrice::hex_digit_count(v, 2));
      return digits;
    };
    text += std::string(reg) + "." + name + ": expected " + value(want) + ", found " + value(got);
  };
  for (const BitField& f : fields) {
    const std::uint32_t mask = (f.width == 32 ? ~0u : ((1u << f.width) - 1)) << f.shift;
    covered |= mask;
    if (((expected ^ found) & mask) != 0) add(f.name, (expected & mask) >> f.shift, (found & mask) >> f.shift, f.width);
  }
  for (unsigned bit = 0; bit < 32; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if ((covered & mask) == 0 && ((expected ^ found) & mask) != 0) {
      add("bit" + std::to_string(bit), (expected >> bit) & 1, (found >> bit) & 1, 1);
    }
  }
  return text;
}

std::string cop0_name(std::uint32_t index) {
  switch (index) {
    case thrice::cop0::kBadVAddr: return "BadVAddr";
    case thrice::cop0::kStatus: return "Status";
    case thrice::cop0::kCause: return "Cause";
    case thrice::cop0::kEpc: return "EPC";
    case thrice::cop0::kPrid: return "PRId";
    default: return "cop0 register " + std::to_string(index);
  }
}

// A cop0 register's two values, by field where the register has them.
std::string cop0_differences(std::uint32_t index, std::uint32_t expected, std::uint32_t found) {
  if (index == thrice::cop0::kStatus) return field_differences("Status", kStatusFields, expected, found);
  if (index == thrice::cop0::kCause) return field_differences("Cause", kCauseFields, expected, found);
  return cop0_name(index) + ": expected " + hex8(expected) + ", found " + hex8(found);
}

std::string exc_text(std::uint32_t code) {
  const auto name = thrice::exc_name(static_cast<thrice::ExcCode>(code));
  return name.empty() ? std::to_string(code) : std::string(name);
}

// A fetch that failed leaves no instruction word to show.
bool fetch_failed(const thrice_cosim_event& e) {
  const auto code = static_cast<thrice::ExcCode>(e.exc_code);
  return code == thrice::ExcCode::IBE || (code == thrice::ExcCode::AdEL && e.badvaddr == e.pc);
}

// "count 27 pc 00000030 insn 0c000130 (jal 4c0)": the board's event that a
// report is about; an exception names its victim's instruction after the
// exception.
std::string where(const thrice_cosim_event& e) {
  std::string text = "count " + std::to_string(e.count) + " pc " + hex8(e.pc);
  const std::string insn = "insn " + hex8(e.word) + " (" + thrice::disassemble(e.word, e.pc).text() + ")";
  if (e.kind == THRICE_COSIM_EXCEPTION) {
    return text + " exception " + exc_text(e.exc_code) + (fetch_failed(e) ? " (not fetched)" : " at " + insn);
  }
  return text + " " + insn;
}

std::string differs(const thrice_cosim_event& e, const std::string& field, const std::string& expected,
                    const std::string& found) {
  return where(e) + ": " + field + ": expected " + expected + ", found " + found;
}

std::string gpr_text(std::uint32_t index) {
  return index == 0 ? std::string("none") : std::string(thrice::register_name(index));
}

// The report around a mismatch's one-line message: the time, the registers
// that differ between the model and the core's records, the fields not
// compared, the last matching events and what the model does next.
std::string full_report(const thrice_cosim& c, const std::string& headline, bool held) {
  std::string text = headline + "\n";
  if (c.clocked) {
    text += "  at simulation time " + std::to_string(c.time) + c.relax.time_suffix() + ", cycle " +
            std::to_string(c.cycle) + "\n";
  }
  // The waivers applied so far, one indented line each.
  const std::string& waived = c.relax.summary();
  for (std::size_t at = 0; at < waived.size();) {
    const std::size_t end = waived.find('\n', at);
    text += "  " + waived.substr(at, end - at + 1);
    at = end + 1;
  }
  std::string regs;
  auto reg = [&](const std::string& name, std::uint32_t model, std::uint32_t core) {
    if (model != core) regs += "  " + name + ": model " + hex8(model) + ", core " + hex8(core) + "\n";
  };
  for (std::uint32_t i = 1; i < kGprs; ++i) reg(std::string(thrice::register_name(i)), c.machine.reg(i), c.core_gpr[i]);
  reg("hi", c.machine.hi(), c.core_hi);
  reg("lo", c.machine.lo(), c.core_lo);
  if (c.drives(THRICE_COSIM_DRIVES_COP0)) reg("Status", c.machine.cop0(thrice::cop0::kStatus), c.core_status);
  text += regs.empty() ? "  registers: the core's records agree with the model\n"
                       : "  registers that differ, model and core, after this event:\n" + regs;
  const std::string skipped = not_compared(c.options.drives);
  if (!skipped.empty()) text += "  not compared (the core does not drive them): " + skipped + "\n";
  if (c.history_size == 0) {
    text += "  no matching event before this one\n";
  } else {
    text += "  last " + std::to_string(c.history_size) + " matching events:\n";
    const std::size_t first = (c.history_next + kHistory - c.history_size) % kHistory;
    for (std::size_t i = 0; i < c.history_size; ++i) {
      text += "  " + thrice::format_trace_line(c.history[(first + i) % kHistory]) + "\n";
    }
  }
  text += held ? "  the model waits at this event\n" : "  the model has stepped past this event\n";
  return text;
}

thrice_cosim_status mismatch(thrice_cosim* cosim, std::string text, bool held = false) {
  cosim->report = full_report(*cosim, text, held);
  cosim->error = std::move(text);
  return THRICE_COSIM_MISMATCH;
}

thrice_cosim_status watchdog(thrice_cosim* cosim, std::string text) {
  cosim->report = full_report(*cosim, text, false);
  cosim->error = std::move(text);
  return THRICE_COSIM_WATCHDOG;
}

// "hazard: count 68 pc 00000124 <main+0x24> addu v0,v0,a0: load-delay
// (...)": the board's line for the hazard its last step met, labelled from
// the image's symbols.
std::string hazard_text(const thrice_cosim& c, const thrice::Hazard& hazard) {
  thrice::TraceContext context;
  context.label = [&c](std::uint32_t address) -> std::string {
    const thrice::Symbol* symbol = c.image.symbol_at(address);
    if (symbol == nullptr) return {};
    if (symbol->value == address) return symbol->name;
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", address - symbol->value);
    return symbol->name + offset;
  };
  return "hazard: " + thrice::format_hazard_line(hazard, context);
}


// An event struct of this version, or version 2's (which version 1 shares).
void check_event_size(size_t event_size) {
  if (event_size != sizeof(thrice_cosim_event) && event_size != THRICE_COSIM_EVENT_V2_SIZE) {
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, "event struct is " + std::to_string(event_size) +
                                                  " bytes, this library's is " +
                                                  std::to_string(sizeof(thrice_cosim_event)) + " (version 2's " +
                                                  std::to_string(THRICE_COSIM_EVENT_V2_SIZE) + ")"};
  }
}

void copy_event(const thrice_cosim_event& from, thrice_cosim_event* to, size_t size) {
  if (to != nullptr) std::memcpy(to, &from, size);
}

thrice_cosim_status create(const std::function<thrice::LoadedImage()>& load, const thrice_cosim_config* config,
                           size_t config_size, thrice_cosim** out, char* message, size_t message_size) {
  std::optional<std::string> thrown;
  const thrice_cosim_status status = catching(thrown, [&] {
    if (out == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, "out is null"};
    *out = nullptr;
    const thrice_cosim_config settings = read_config(config, config_size);
    thrice::LoadedImage image;
    try {
      image = load();
    } catch (const thrice::ImageError& e) {
      throw Failure{THRICE_COSIM_E_IMAGE, e.what()};
    }
    *out = new thrice_cosim(std::move(image), settings);
    const std::string skipped = not_compared(settings.drives);
    copy_message(skipped.empty() ? "" : "note: the core does not drive " + skipped + "; not compared", message,
                 message_size);
    return THRICE_COSIM_OK;
  });
  if (thrown) copy_message(*thrown, message, message_size);
  return status;
}

// Steps the model by one event and hands it to the caller's struct, if one
// was given.
thrice_cosim_event step_event(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size) {
  if (event != nullptr) check_event_size(event_size);
  const thrice_cosim_event e = cosim->step();
  copy_event(e, event, event_size);
  return e;
}

// A record of this version or of an earlier one, read into this
// version's struct with the newer fields zero: the version it is (1 to 3).
// `older` lists the sizes of the versions before, version 1's first; the
// struct of this version is the next.
template <class Record>
unsigned read_record(const char* what, const Record* record, size_t record_size, std::initializer_list<size_t> older,
                     Record& out) {
  check_not_null(record, "record");
  unsigned version = 0;
  unsigned n = 0;
  for (const size_t size : older) {
    ++n;
    if (record_size == size) version = n;
  }
  if (record_size == sizeof(Record)) version = n + 1;
  if (version == 0) {
    std::string sizes;
    n = static_cast<unsigned>(older.size());
    for (auto it = std::rbegin(older); it != std::rend(older); ++it, --n) {
      sizes += (sizes.empty() ? "" : ", ") + std::string("version ") + std::to_string(n) + "'s " + std::to_string(*it);
    }
    throw Failure{THRICE_COSIM_E_STRUCT_SIZE, std::string(what) + " struct is " + std::to_string(record_size) +
                                                  " bytes, this library's is " + std::to_string(sizeof(Record)) +
                                                  " (" + sizes + ")"};
  }
  out = Record{};
  std::memcpy(&out, record, record_size);
  return version;
}

// A conditional branch's target, for naming which way it went.
std::optional<std::uint32_t> branch_target(const thrice_cosim_event& e) {
  switch (thrice::decode(e.word)) {
    case thrice::Op::Beq:
    case thrice::Op::Bne:
    case thrice::Op::Blez:
    case thrice::Op::Bgtz:
    case thrice::Op::Bltz:
    case thrice::Op::Bgez:
    case thrice::Op::Bltzal:
    case thrice::Op::Bgezal:
      return thrice::Instruction(e.word).branch_target(e.pc);
    default:
      return std::nullopt;
  }
}

// "branch: expected not taken (next pc 00000108), found taken (next pc
// 00000120)" for a conditional branch that went the other way; otherwise
// the two next pcs.
std::string next_pc_difference(const thrice_cosim_event& e, std::uint32_t found) {
  const std::optional<std::uint32_t> target = branch_target(e);
  const std::uint32_t fall_through = e.pc + 8;
  if (target && *target != fall_through && (found == *target || found == fall_through) &&
      (e.next_pc == *target || e.next_pc == fall_through)) {
    auto way = [&](std::uint32_t next) {
      return std::string(next == *target ? "taken" : "not taken") + " (next pc " + hex8(next) + ")";
    };
    return differs(e, "branch", way(e.next_pc), way(found));
  }
  return differs(e, "next pc", hex8(e.next_pc), hex8(found));
}

// The model as it was before a check's event, for a model that waits at a
// mismatch.
struct Before {
  thrice::Machine::Snapshot state;
  size_t lengths[2];
  std::deque<PortByte> pending;
  Event last_event;
  std::uint32_t delay_old;
  bool delay_forwards;
  std::deque<PortByte> early{};
  thrice::relax::Relax relax{};
};

Before take_before(const thrice_cosim& c) {
  Before before{c.machine.snapshot(), {c.streams.bytes[0].size(), c.streams.bytes[1].size()}, c.streams.pending,
                c.last_event, c.delay_old, c.delay_forwards};
  before.early = c.early;
  before.relax = c.relax;
  return before;
}

void put_back(thrice_cosim& c, const Before& before) {
  c.machine.restore(before.state);
  for (std::uint32_t port = 0; port < kPorts; ++port) c.streams.bytes[port].resize(before.lengths[port]);
  c.streams.pending = before.pending;
  c.last_event = before.last_event;
  c.delay_old = before.delay_old;
  c.delay_forwards = before.delay_forwards;
  c.early = before.early;
  c.relax = before.relax;
}

// The event after the model's current one, without taking it: to tell a
// record that skips an event from one that is simply wrong.
Event peek_next(thrice_cosim& c) {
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

thrice_cosim_event brief(const Event& e) {
  thrice_cosim_event out{};
  out.kind = e.kind == Event::Kind::Retired ? THRICE_COSIM_RETIRED : THRICE_COSIM_EXCEPTION;
  out.count = e.count;
  out.pc = e.pc;
  out.word = e.word;
  out.exc_code = static_cast<std::uint32_t>(e.exc);
  out.badvaddr = e.badvaddr;
  return out;
}

std::string port_text(std::uint32_t port) {
  return port == THRICE_COSIM_PORT_MESSAGE ? "message port (" + hex8(kMsgPort) + ")"
                                           : "console port (" + hex8(kConsolePort) + ")";
}

std::string byte_text(std::uint8_t byte) {
  std::string text;
  thrice::append_hex(text, byte, 2);
  return text;
}

// "count 40 pc 00000118 insn a1020000 (sb v0,0(t0))": the store that made a
// port byte.
std::string store_where(const PortByte& b) {
  thrice_cosim_event e{};
  e.kind = THRICE_COSIM_RETIRED;
  e.count = b.count;
  e.pc = b.pc;
  e.word = b.word;
  return where(e);
}

// Whether a port byte's time on the bus is later than the cycle (or, for a
// testbench that does not pass its clock, the retirement) of its store.
bool late(const thrice_cosim& c, const PortByte& b) {
  return c.clocked ? c.cycle > b.cycle : c.machine.counters().instructions > b.count;
}

// "... came early: on the bus after count 41 (cycle 42), and the board has
// stored no such byte by ...": a byte that reached the bus before any
// store of the model made it, and still has none.
std::string early_unmatched(const thrice_cosim& c, const std::string& by) {
  const PortByte& x = c.early.front();
  return where(brief(c.last_event)) + ": bus: " + port_text(x.port) + " byte " + byte_text(x.byte) +
         " came early: on the bus after count " + std::to_string(x.count) +
         (c.clocked ? " (cycle " + std::to_string(x.cycle) + ")" : "") + ", and the board has stored no such byte " +
         by;
}

// After a retirement: the port bytes its store made against those that
// reached the bus before it retired, in order; and a waiting byte whose
// window has run out. "" when all is well.
std::string settle_early(thrice_cosim& c) {
  std::deque<PortByte>& pending = c.streams.pending;
  while (!c.early.empty() && !pending.empty()) {
    const PortByte& b = pending.front();
    const PortByte& x = c.early.front();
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

}  // namespace

std::string thrice::relax::event_where(const thrice_cosim_event& e) { return where(e); }

extern "C" {

uint32_t thrice_cosim_version(void) { return THRICE_COSIM_VERSION; }

thrice_cosim_status thrice_cosim_create_from_file(const char* path, const thrice_cosim_config* config,
                                                  size_t config_size, thrice_cosim** out, char* message,
                                                  size_t message_size) {
  if (path == nullptr) {
    if (out != nullptr) *out = nullptr;
    copy_message("path is null", message, message_size);
    return THRICE_COSIM_E_ARGUMENT;
  }
  return create([&] { return thrice::load_image_file(path); }, config, config_size, out, message, message_size);
}

thrice_cosim_status thrice_cosim_create_from_bytes(const uint8_t* bytes, size_t size, const char* name,
                                                   const thrice_cosim_config* config, size_t config_size,
                                                   thrice_cosim** out, char* message, size_t message_size) {
  if (bytes == nullptr && size != 0) {
    if (out != nullptr) *out = nullptr;
    copy_message("bytes is null", message, message_size);
    return THRICE_COSIM_E_ARGUMENT;
  }
  return create(
      [&] {
        return thrice::load_image(std::span<const std::uint8_t>(bytes, size), name != nullptr ? name : "image");
      },
      config, config_size, out, message, message_size);
}

void thrice_cosim_destroy(thrice_cosim* cosim) { delete cosim; }

const char* thrice_cosim_last_error(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->error.c_str();
}

thrice_cosim_status thrice_cosim_reset(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    cosim->restart();
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_step(thrice_cosim* cosim, thrice_cosim_event* event, size_t event_size) {
  return guarded(cosim, [&] {
    step_event(cosim, event, event_size);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_check_retirement(thrice_cosim* cosim, const thrice_cosim_retirement* record,
                                                  size_t record_size, thrice_cosim_event* event,
                                                  size_t event_size) {
  return guarded(cosim, [&] {
    thrice_cosim_retirement r;
    const unsigned version =
        read_record("retirement", record, record_size,
                    {THRICE_COSIM_RETIREMENT_V1_SIZE, THRICE_COSIM_RETIREMENT_V2_SIZE, THRICE_COSIM_RETIREMENT_V3_SIZE}, r);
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
    const bool hold = (cosim->options.options & THRICE_COSIM_HOLD_ON_MISMATCH) != 0;
    std::unique_ptr<Before> before;
    if (hold) before = std::make_unique<Before>(take_before(*cosim));
    thrice_cosim_event e = step_event(cosim, event, event_size);
    cosim->relax.before_compare(cosim->machine, cosim->last_event, e, r);

    // What the core says it wrote: the register written (with gpr_written, a
    // write to $0 counts), HI, LO and Status.
    const bool core_writes = drives_gpr_write ? r.gpr_written != 0 : r.gpr_index != 0;
    if (core_writes && r.gpr_index != 0) cosim->core_gpr[r.gpr_index] = r.gpr_value;
    cosim->core_hi = r.hi;
    cosim->core_lo = r.lo;
    if (drives_cop0) cosim->core_status = r.status;

    auto fail = [&](std::string text) {
      const thrice_cosim_status status = mismatch(cosim, std::move(text), hold);
      if (before) put_back(*cosim, *before);
      return status;
    };
    // The program, not the core, is at fault where the architecture leaves
    // the result open.
    if (cosim->hazards.met) {
      std::string text = hazard_text(*cosim, *cosim->hazards.met);
      cosim->report = full_report(*cosim, text, hold);
      cosim->error = std::move(text);
      if (before) put_back(*cosim, *before);
      return THRICE_COSIM_HAZARD;
    }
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
      auto written = [](bool any, std::uint32_t index) { return any ? cop0_name(index) : std::string("none"); };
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
      const PortByte& b = cosim->streams.pending.front();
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
  });
}

thrice_cosim_status thrice_cosim_check_exception(thrice_cosim* cosim, const thrice_cosim_exception* record,
                                                 size_t record_size, thrice_cosim_event* event,
                                                 size_t event_size) {
  return guarded(cosim, [&] {
    thrice_cosim_exception r;
    const unsigned version =
        read_record("exception", record, record_size, {THRICE_COSIM_EXCEPTION_V1_SIZE, THRICE_COSIM_EXCEPTION_V2_SIZE}, r);
    const bool drives_cop0 = version >= 2 && cosim->drives(THRICE_COSIM_DRIVES_COP0);
    const bool drives_victim = version >= 3 && cosim->drives(THRICE_COSIM_DRIVES_VICTIM_WRITES);
    if (event != nullptr) check_event_size(event_size);
    const bool hold = (cosim->options.options & THRICE_COSIM_HOLD_ON_MISMATCH) != 0;
    std::unique_ptr<Before> before;
    if (hold) before = std::make_unique<Before>(take_before(*cosim));
    const thrice_cosim_event e = step_event(cosim, event, event_size);
    cosim->relax.before_exception(e, r);
    if (drives_cop0) cosim->core_status = r.status;
    auto fail = [&](std::string text) {
      const thrice_cosim_status status = mismatch(cosim, std::move(text), hold);
      if (before) put_back(*cosim, *before);
      return status;
    };
    // The program, not the core, is at fault where the architecture leaves
    // the result open.
    if (cosim->hazards.met) {
      std::string text = hazard_text(*cosim, *cosim->hazards.met);
      cosim->report = full_report(*cosim, text, hold);
      cosim->error = std::move(text);
      if (before) put_back(*cosim, *before);
      return THRICE_COSIM_HAZARD;
    }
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
  });
}

const char* thrice_cosim_report(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->report.c_str();
}

thrice_cosim_status thrice_cosim_clock(thrice_cosim* cosim, uint64_t time) {
  if (cosim == nullptr) return THRICE_COSIM_E_ARGUMENT;
  // Called every cycle: the common case builds nothing and throws nothing.
  cosim->clocked = true;
  cosim->time = time;
  ++cosim->cycle;
  ++cosim->since_retirement;
  const bool overdue = cosim->streams.track && !cosim->streams.pending.empty() &&
                       cosim->streams.pending.front().cycle + 1 < cosim->cycle;
  // This cycle may still retire: the limit is passed when a whole
  // stall_cycles cycles went by with none and another has begun.
  const bool stalled = cosim->options.stall_cycles != 0 && cosim->since_retirement > cosim->options.stall_cycles;
  if (!overdue && !stalled) return THRICE_COSIM_OK;
  return guarded(cosim, [&] {
    if (overdue) {
      const PortByte& b = cosim->streams.pending.front();
      return mismatch(cosim, store_where(b) + ": bus: " + port_text(b.port) + " byte " + byte_text(b.byte) +
                                 " never reached the bus: not there by cycle " + std::to_string(cosim->cycle - 1));
    }
    return watchdog(cosim, "watchdog: no retirement in " + std::to_string(cosim->options.stall_cycles) +
                               " cycles; the last event was " + where(brief(cosim->last_event)));
  });
}

thrice_cosim_status thrice_cosim_bus_store(thrice_cosim* cosim, uint32_t address, uint32_t width, uint32_t value) {
  return guarded(cosim, [&] {
    if (!cosim->streams.track) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "bus checks need THRICE_COSIM_DRIVES_BUS in the config"};
    }
    if (width < 1 || width > 4) throw Failure{THRICE_COSIM_E_ARGUMENT, "width " + std::to_string(width) + " is not 1 to 4"};
    if (width < 4 && (value >> (8 * width)) != 0) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "value " + hex8(value) + " has more than " + std::to_string(width) + " bytes"};
    }
    std::deque<PortByte>& pending = cosim->streams.pending;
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
        cosim->early.push_back(PortByte{port, byte, cosim->machine.counters().instructions, 0, 0, cosim->cycle});
        continue;
      }
      auto matches = [&](const PortByte& b) { return b.port == port && b.byte == byte; };
      if (!pending.empty() && matches(pending.front())) {
        const PortByte b = pending.front();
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
      const PortByte& b = pending.front();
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
  });
}

thrice_cosim_status thrice_cosim_finish(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    if (cosim->streams.track && !cosim->streams.pending.empty()) {
      const PortByte& b = cosim->streams.pending.front();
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
  });
}

thrice_cosim_status thrice_cosim_raise_interrupt(thrice_cosim* cosim) {
  return guarded(cosim, [&] {
    cosim->machine.request_interrupt();
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_reg(thrice_cosim* cosim, uint32_t index, uint32_t* value) {
  return guarded(cosim, [&] {
    check_not_null(value, "value");
    if (index < kGprs) {
      *value = cosim->machine.reg(index);
    } else if (index == THRICE_COSIM_REG_HI) {
      *value = cosim->machine.hi();
    } else if (index == THRICE_COSIM_REG_LO) {
      *value = cosim->machine.lo();
    } else if (index == THRICE_COSIM_REG_PC) {
      *value = cosim->machine.pc();
    } else {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "no register " + std::to_string(index)};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_reg(thrice_cosim* cosim, uint32_t index, uint32_t value) {
  return guarded(cosim, [&] {
    if (index < kGprs) {
      cosim->machine.set_reg(index, value);
    } else if (index == THRICE_COSIM_REG_HI) {
      cosim->machine.set_hi(value);
    } else if (index == THRICE_COSIM_REG_LO) {
      cosim->machine.set_lo(value);
    } else if (index == THRICE_COSIM_REG_PC) {
      cosim->machine.set_pc(value);
    } else {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "no register " + std::to_string(index)};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_cop0(thrice_cosim* cosim, uint32_t index, uint32_t* value) {
  return guarded(cosim, [&] {
    check_not_null(value, "value");
    if (index >= kCop0Registers) throw Failure{THRICE_COSIM_E_ARGUMENT, "no cop0 register " + std::to_string(index)};
    *value = cosim->machine.cop0(index);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_cop0(thrice_cosim* cosim, uint32_t index, uint32_t value) {
  return guarded(cosim, [&] {
    if (index >= kCop0Registers) throw Failure{THRICE_COSIM_E_ARGUMENT, "no cop0 register " + std::to_string(index)};
    cosim->machine.set_cop0(index, value);
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_read_memory(thrice_cosim* cosim, uint32_t address, uint8_t* bytes, size_t size) {
  return guarded(cosim, [&] {
    if (size == 0) return THRICE_COSIM_OK;
    check_not_null(bytes, "bytes");
    if (!cosim->machine.read_memory(address, std::span<std::uint8_t>(bytes, size))) {
      throw Failure{THRICE_COSIM_E_ADDRESS, std::to_string(size) + " bytes at " + hex8(address) + " are not all RAM"};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_write_memory(thrice_cosim* cosim, uint32_t address, const uint8_t* bytes,
                                              size_t size) {
  return guarded(cosim, [&] {
    if (size == 0) return THRICE_COSIM_OK;
    check_not_null(bytes, "bytes");
    if (!cosim->machine.write_memory(address, std::span<const std::uint8_t>(bytes, size))) {
      throw Failure{THRICE_COSIM_E_ADDRESS, std::to_string(size) + " bytes at " + hex8(address) + " are not all RAM"};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_snapshot_take(thrice_cosim* cosim, thrice_cosim_snapshot** out) {
  return guarded(cosim, [&] {
    check_not_null(out, "out");
    *out = nullptr;
    *out = new thrice_cosim_snapshot{cosim->id, cosim->generation, cosim->machine.snapshot(),
                                     {cosim->streams.bytes[0].size(), cosim->streams.bytes[1].size()},
                                     checking_state(*cosim)};
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_snapshot_restore(thrice_cosim* cosim, const thrice_cosim_snapshot* snapshot) {
  return guarded(cosim, [&] {
    check_not_null(snapshot, "snapshot");
    if (snapshot->owner != cosim->id) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken from another handle"};
    }
    if (snapshot->generation != cosim->generation) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "snapshot was taken before the last reset"};
    }
    cosim->machine.restore(snapshot->state);
    for (std::uint32_t port = 0; port < kPorts; ++port) {
      std::vector<std::uint8_t>& stream = cosim->streams.bytes[port];
      if (stream.size() > snapshot->lengths[port]) stream.resize(snapshot->lengths[port]);
    }
    restore_checking_state(*cosim, snapshot->checking);
    return THRICE_COSIM_OK;
  });
}

void thrice_cosim_snapshot_free(thrice_cosim_snapshot* snapshot) { delete snapshot; }

thrice_cosim_status thrice_cosim_read_port(thrice_cosim* cosim, uint32_t port, size_t offset, uint8_t* bytes,
                                           size_t size, size_t* length) {
  return guarded(cosim, [&] {
    check_not_null(length, "length");
    if (port >= kPorts) throw Failure{THRICE_COSIM_E_ARGUMENT, "no port " + std::to_string(port)};
    if (bytes == nullptr && size != 0) throw Failure{THRICE_COSIM_E_ARGUMENT, "bytes is null"};
    const std::vector<std::uint8_t>& stream = cosim->streams.bytes[port];
    *length = stream.size();
    if (offset < stream.size() && size != 0) {
      std::memcpy(bytes, stream.data() + offset, std::min(size, stream.size() - offset));
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_waivers(thrice_cosim* cosim, const char* list) {
  return guarded(cosim, [&] {
    check_not_null(list, "list");
    if (const std::string why = cosim->relax.set_waivers(list); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

const char* thrice_cosim_summary(const thrice_cosim* cosim) {
  return cosim == nullptr ? "handle is null" : cosim->relax.summary().c_str();
}

thrice_cosim_status thrice_cosim_set_hilo(thrice_cosim* cosim, uint32_t mode) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_hilo(mode); !why.empty()) throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_hilo_known(thrice_cosim* cosim, uint32_t hi, uint32_t lo) {
  return guarded(cosim, [&] {
    if (cosim->relax.hilo_mode() != THRICE_COSIM_HILO_LATE) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "hilo_known needs thrice_cosim_set_hilo(THRICE_COSIM_HILO_LATE)"};
    }
    cosim->core_hi = hi;
    cosim->core_lo = lo;
    if (const std::string why = cosim->relax.hilo_known(cosim->machine, hi, lo); !why.empty()) {
      return mismatch(cosim, why);
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_bus_window(thrice_cosim* cosim, uint32_t window) {
  return guarded(cosim, [&] {
    if (window != 0 && !cosim->streams.track) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, "a bus window needs THRICE_COSIM_DRIVES_BUS in the config"};
    }
    cosim->bus_window = window;
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_cop0_style(thrice_cosim* cosim, uint32_t style, uint32_t vector) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_cop0_style(style, vector); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_time_unit(thrice_cosim* cosim, int exponent) {
  return guarded(cosim, [&] {
    if (const std::string why = cosim->relax.set_time_unit(exponent); !why.empty()) {
      throw Failure{THRICE_COSIM_E_ARGUMENT, why};
    }
    return THRICE_COSIM_OK;
  });
}

thrice_cosim_status thrice_cosim_set_port_callback(thrice_cosim* cosim, thrice_cosim_port_callback callback,
                                                   void* user) {
  return guarded(cosim, [&] {
    cosim->streams.callback = callback;
    cosim->streams.user = user;
    return THRICE_COSIM_OK;
  });
}

}  // extern "C"
