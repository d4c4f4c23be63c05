// The model behind a handle: one board with its image, the port streams,
// and what the checks under way remember between calls (the core's
// registers as its records left them, the last matching events, the port
// bytes waiting for the bus, the cycle and time). The comparison
// (compare.cpp) and the C entry points (cosim.cpp) work on it; the words of
// the reports are in report.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "thrice/board.h"
#include "thrice/cosim.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "relax.h"

namespace thrice::kit {

// A port byte the model stored that the core's bus has yet to deliver, with
// the store that made it and the cycle in which it retired (beside the
// machine's own record of a port byte, which knows only the count).
struct BusByte {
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
    if (track) pending.push_back(BusByte{which, byte});
    if (callback != nullptr) callback(user, which, byte);
    return true;
  }
  std::vector<std::uint8_t> bytes[2];
  thrice_cosim_port_callback callback = nullptr;
  void* user = nullptr;
  bool track = false;
  std::deque<BusByte> pending;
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

// An error that becomes a status and message at the boundary.
struct Failure {
  thrice_cosim_status status;
  std::string message;
};

template <class T>
void check_not_null(const T* pointer, const char* name) {
  if (pointer == nullptr) throw Failure{THRICE_COSIM_E_ARGUMENT, std::string(name) + " is null"};
}

thrice::MachineConfig machine_config(const thrice_cosim_config& config);

}  // namespace thrice::kit

struct thrice_cosim {
  thrice_cosim(thrice::LoadedImage loaded, const thrice_cosim_config& settings);

  // A fresh board with the image loaded: memory as the image leaves it,
  // every register and the schedule from reset, the streams empty.
  void restart();

  // The board's next event, with HI and LO as it leaves them. With bus
  // checks, the port bytes it stores learn their store and cycle.
  thrice_cosim_event step();

  // What the retired instruction `e` read, from the registers before it
  // and the register in its load delay slot, if any.
  thrice::kit::Reads reads(const thrice::Event& e, const std::uint32_t (&before)[thrice::kit::kGprs], unsigned delayed) const;

  // A matching event, kept for the report.
  void remember(const thrice::Event& e) {
    history[history_next] = e;
    history_next = (history_next + 1) % thrice::kit::kHistory;
    if (history_size < thrice::kit::kHistory) ++history_size;
  }
  bool drives(std::uint32_t what) const { return (options.drives & what) != 0; }
  const thrice::kit::Reads& reads_of_last() const { return last_reads; }

  thrice::LoadedImage image;
  thrice_cosim_config options;
  thrice::MachineConfig config;
  thrice::Machine machine;
  const std::uint64_t id;
  thrice::kit::Streams streams;
  thrice::kit::Hazards hazards;
  std::string error;
  std::string report;
  // Counts resets: a snapshot from before the last one cannot give back the
  // port bytes the reset dropped.
  std::uint64_t generation = 0;

  // The core's registers as its records have set them, to list the ones
  // that differ from the model's in a report.
  std::uint32_t core_gpr[thrice::kit::kGprs] = {};
  std::uint32_t core_hi = 0, core_lo = 0, core_status = 0;
  // The last matching events, oldest first from history_next.
  std::array<thrice::Event, thrice::kit::kHistory> history{};
  std::size_t history_size = 0, history_next = 0;
  thrice::Event last_event{};
  // What the last retirement read; and for the load delay, the value of the
  // register in the delay slot before its load, and whether that was a load
  // (whose value LWL and LWR merge with) rather than an MFC0.
  thrice::kit::Reads last_reads;
  std::uint32_t delay_old = 0;
  bool delay_forwards = false;
  // The cycles and simulation time that thrice_cosim_clock() passes.
  std::uint64_t cycle = 0, time = 0, since_retirement = 0;
  bool clocked = false;
  // The last port byte the bus delivered that matched.
  std::optional<thrice::kit::BusByte> last_bus;
  // Waivers, late HI/LO, the time unit (relax.cpp); and port bytes that
  // reached the bus before their store retired, each with the retired
  // count and cycle at its coming, within a window of `bus_window`
  // retirements.
  thrice::relax::Relax relax;
  std::uint32_t bus_window = 0;
  std::deque<thrice::kit::BusByte> early;
};

namespace thrice::kit {

// What one step of the model changes besides the machine and the streams:
// the port bytes waiting for the bus, the event, the load delay's old
// value, the bytes that came early on the bus, and the relaxations' state
// (the HI/LO writers waiting, the waivers' counts). A model that waits at a
// mismatch puts it back; a snapshot takes it with the rest.
struct StepState {
  std::deque<BusByte> pending;
  Event last_event;
  std::uint32_t delay_old = 0;
  bool delay_forwards = false;
  std::deque<BusByte> early;
  thrice::relax::Relax relax;
};

StepState step_state(const thrice_cosim& c);
void restore_step_state(thrice_cosim& c, const StepState& s);

// The checks under way, which a snapshot takes with the machine: the step's
// state, the last port byte the bus delivered, the events and registers a
// report shows, and the cycle, time and stall counts.
struct CheckingState {
  StepState step;
  std::optional<BusByte> last_bus;
  std::array<Event, kHistory> history;
  std::size_t history_size, history_next;
  std::uint32_t core_gpr[kGprs];
  std::uint32_t core_hi, core_lo, core_status;
  std::uint64_t cycle, time, since_retirement;
  bool clocked;
};

CheckingState checking_state(const thrice_cosim& c);
void restore_checking_state(thrice_cosim& c, const CheckingState& s);

}  // namespace thrice::kit

struct thrice_cosim_snapshot {
  std::uint64_t owner;  // the model's id
  std::uint64_t generation;
  thrice::Machine::Snapshot state;
  size_t lengths[2];
  thrice::kit::CheckingState checking;
};

namespace thrice::kit {

// The model as it was before a check's event, for a model that waits at a
// mismatch.
struct Before {
  thrice::Machine::Snapshot state;
  size_t lengths[2];
  StepState step;
};

Before take_before(const thrice_cosim& c);
void put_back(thrice_cosim& c, const Before& before);
// The event after the model's current one, without taking it: to tell a
// record that skips an event from one that is simply wrong.
thrice::Event peek_next(thrice_cosim& c);

}  // namespace thrice::kit
