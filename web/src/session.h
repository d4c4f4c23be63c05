// The stepper's session: one image on one machine (the interpreter), with
// the history a learner moves through.
//
// Everything the page shows comes from here: the machine's own state, the
// events it reports, and what the port sink received. The session adds only
// bookkeeping: snapshots taken every so many events, so that going back to
// any earlier point is a restore and a short replay; the bytes of both ports
// with the retired count of the instruction that stored each; a history of
// the last events explained in words.
//
// Interrupt requests and faults that the learner raises are kept as a
// schedule (interrupt requests at counts, faults at counts), the same kind
// the tool takes as --irq-at and --fault. Raising one rebuilds the machine
// with the longer schedule and replays to the current point, so that going
// back before it and forward again retraces exactly the same events.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice::web {

// The registers an explanation needs from before an event.
struct Registers {
  std::array<std::uint32_t, 32> gpr{};
  std::uint32_t hi = 0, lo = 0, pc = 0, npc = 0;
  std::uint32_t status = 0, cause = 0, epc = 0, badvaddr = 0;
  bool delay_slot = false;
};
Registers registers_of(const Machine& machine);

// One event as the history shows it.
struct HistoryEntry {
  std::uint64_t event = 0;  // its number among all events, the first is 1
  Event what;
  Registers before;
  Registers after;
  std::string text;
};

// Why a run slice ended.
enum class SliceEnd { Budget, Line, Breakpoint, Stalled, Count };

class Session {
 public:
  static constexpr std::size_t kHistory = 48;

  // Loads an image (throws ImageError with "NAME: what is wrong"); on
  // failure the session keeps the image it had.
  void load(std::span<const std::uint8_t> file, const std::string& name);
  bool loaded() const { return machine_ != nullptr; }
  const LoadedImage& image() const { return image_; }

  // Back to reset with this Status value and an empty schedule.
  void reset(std::uint32_t status);

  // Steps `events` events, each explained in the history.
  void step(std::uint64_t events);
  // The return address when the instruction at pc is a call (JAL, JALR,
  // BGEZAL, BLTZAL), so that stepping over it runs to there.
  std::optional<std::uint32_t> call_return() const;
  // Runs at most `budget` events unobserved; stops at a breakpoint, or
  // (line_target > 0) once that many lines have been printed. Call
  // settle() when the run is over, to fill the history.
  // With count_target > 0 it also stops once that many have retired.
  SliceEnd run_slice(std::uint64_t budget, std::uint64_t line_target, std::uint64_t count_target = 0);
  void settle();

  // Moves to the state after `event` events, or to the first point where
  // `count` instructions have retired.
  void goto_event(std::uint64_t event);
  bool goto_count(std::uint64_t count);
  // One event back.
  void back();
  // The instruction that retired as number `count`, explained, without
  // moving from the current point.
  std::optional<HistoryEntry> entry_at_count(std::uint64_t count);

  // The interrupt line raised now, or a fault of that kind at the next
  // instruction boundary; both become part of the schedule.
  void raise_interrupt();
  void inject_fault(ExcCode kind);
  // Requests and faults at given counts, as a link carries them, added to
  // the schedule in one rebuild; the session stays at the point it was.
  void add_to_schedule(const std::vector<std::uint64_t>& irq_at, const std::vector<InjectedFault>& faults);
  const std::vector<std::uint64_t>& irq_schedule() const { return irq_at_; }
  const std::vector<InjectedFault>& fault_schedule() const { return faults_; }
  std::uint32_t reset_status() const { return reset_status_; }

  void add_breakpoint(std::uint32_t address);
  void remove_breakpoint(std::uint32_t address);
  const std::vector<std::uint32_t>& breakpoints() const { return breakpoints_; }
  void set_temporary_breakpoint(std::optional<std::uint32_t> address);

  const Machine& machine() const { return *machine_; }
  std::uint64_t events() const;
  const std::deque<HistoryEntry>& history() const { return history_; }  // newest first
  // The last exception taken or RFE retired, with the state around it.
  const std::optional<HistoryEntry>& last_status_change() const { return last_status_change_; }

  struct PortLog {
    std::vector<PortByte> bytes;  // the newest ones, oldest first
    std::uint64_t total = 0;      // bytes received since reset
  };
  const PortLog& message() const { return message_; }
  const PortLog& console() const { return console_; }
  std::uint64_t lines() const { return lines_; }
  // The tool's "per line" figure: instructions from the first LF to the
  // last, over the lines between them; 0 below two lines.
  double instructions_per_line() const;

 private:
  class Sink : public PortSink {
   public:
    explicit Sink(Session& session) : session_(session) {}
    bool port_byte(Port port, std::uint8_t byte) override;
    // Batches while no line target can ask for a stop.
    std::uint64_t quiet_bytes() const override { return session_.line_target_ == 0 ? 1u << 20 : 0; }
    bool port_bytes(std::span<const PortByte> bytes) override;

   private:
    Session& session_;
  };

  struct Saved {
    Machine::Snapshot snapshot;
    std::uint64_t event = 0;
    std::uint64_t count = 0;
    std::uint64_t message_total = 0, console_total = 0, lines = 0;
  };

  void rebuild();  // a new machine with the current schedule, at reset
  void restore_before(std::uint64_t event, std::uint64_t count);
  // Runs unobserved, ignoring breakpoints, until `event` events or
  // `count` retired, whichever comes first; snapshots on the way.
  void advance(std::uint64_t event, std::uint64_t count);
  HistoryEntry observed_step();
  void maybe_snapshot();
  void set_machine_breakpoints(bool on);
  static void truncate(PortLog& log, std::uint64_t total);

  LoadedImage image_;
  std::uint32_t reset_status_ = 0;
  std::vector<std::uint64_t> irq_at_;
  std::vector<InjectedFault> faults_;
  std::unique_ptr<Machine> machine_;
  Sink sink_{*this};

  std::vector<Saved> saved_;  // spaced by interval_, which doubles as they fill
  std::vector<Saved> near_;   // spaced closely, around the current point
  std::uint64_t interval_ = 1u << 16;

  std::deque<HistoryEntry> history_;
  std::optional<HistoryEntry> last_status_change_;
  std::vector<std::uint32_t> breakpoints_;
  std::optional<std::uint32_t> temporary_;
  bool machine_breakpoints_ = false;

  PortLog message_, console_;
  std::uint64_t lines_ = 0;
  std::uint64_t first_line_at_ = 0;  // the count that stored the first LF
  std::uint64_t line_target_ = 0;
};

// The sentence for one event: what the instruction did, with the values.
std::string explain(const HistoryEntry& entry, const LoadedImage& image);
// A name for an address: "0x00000580 <print_number_line>" or the bare hex.
std::string describe_address(std::uint32_t address, const LoadedImage& image);
// The KU/IE stack of Status from its top bit down to bit 0 (KUo first), as
// the page draws it and the sentences name its bits.
inline constexpr auto kStatusStackTopDown = [] {
  std::array<cop0::Field, cop0::kStatusStackFields.size()> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = cop0::kStatusStackFields[fields.size() - 1 - i];
  return fields;
}();
// What a kind of exception is, in words ("interrupt", "bus error on a fetch").
std::string_view exception_words(ExcCode code);

}  // namespace thrice::web
