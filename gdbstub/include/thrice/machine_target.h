// The board as a debugger target: registers, memory, breakpoints and write
// watchpoints of a thrice::Machine, and runs bounded by the run's limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "thrice/gdb_target.h"
#include "thrice/machine.h"

namespace thrice {

class MachineTarget final : public GdbTarget {
 public:
  // `sink` is where the machine's port bytes go; the target passes them on
  // while it lives, to learn when the sink asks to stop. `limits` bound the
  // whole run (until is an absolute count); `observer` sees every event.
  MachineTarget(Machine& machine, PortSink* sink, const RunLimits& limits, Observer* observer = nullptr);
  // Removes every breakpoint and watchpoint the debugger left and gives the
  // machine its sink back, so the run can go on without the debugger.
  ~MachineTarget() override;
  MachineTarget(const MachineTarget&) = delete;
  MachineTarget& operator=(const MachineTarget&) = delete;

  std::optional<std::uint32_t> read_register(int regno) override;
  bool write_register(int regno, std::uint32_t value) override;
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) override;
  bool set_breakpoint(std::uint32_t address) override;
  bool clear_breakpoint(std::uint32_t address) override;
  bool set_watchpoint(std::uint32_t address, std::uint32_t length) override;
  bool clear_watchpoint(std::uint32_t address, std::uint32_t length) override;
  StopEvent resume(ResumeKind kind, std::uint64_t max_instructions) override;
  // cop0, counters and irq.
  std::vector<MonitorCommand> monitor_commands() const override;
  std::optional<std::string> run_monitor(std::string_view name) override;

  // Why the machine stopped, once a resume has returned Ended.
  StopReason end_reason() const { return end_reason_; }

 private:
  // Passes port bytes on, remembers a request to stop and the last byte
  // each port received.
  class SinkTap final : public PortSink {
   public:
    explicit SinkTap(PortSink* next) : next_(next) {}
    bool port_byte(Port port, std::uint8_t byte) override;
    PortSink* next_;
    bool stop_requested = false;
    std::uint8_t last_message = 0;
    std::uint8_t last_console = 0;
  };

  // Passes events on and remembers the last store, to tell gdb which
  // watched byte a store reached.
  class StoreTap final : public Observer {
   public:
    void on_event(const Event& event) override;
    Observer* next = nullptr;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
  };

  // The pc gdb sees: a stop between a branch and its delay slot shows the
  // branch, as an exception there would.
  std::uint32_t shown_pc() const;
  StopEvent end(StopReason reason);
  // *entered: whether the step ended with an exception entry.
  StopEvent step(bool* entered = nullptr);
  StopEvent run(std::uint64_t max_instructions);
  // Where the instruction at the shown pc can lead once it (and its delay
  // slot) has run: pc + 4, or a jump's target, or a branch's two ways.
  std::vector<std::uint32_t> next_pcs() const;
  bool breakpoint_at(std::uint32_t address) const;
  // True when the boundary the machine stands at takes an exception before
  // the next instruction: an interrupt request there or pending with
  // Status.IEc set, or a fault injected at this count.
  bool exception_due() const;
  StopEvent run_slice(std::uint64_t max_instructions);
  std::string cop0_text() const;
  std::string counters_text() const;
  std::string irq_text() const;
  // The first watched byte the last store wrote, if it wrote one.
  std::optional<std::uint32_t> first_watched_byte() const;

  Machine& machine_;
  SinkTap tap_;
  StoreTap store_tap_;
  RunLimits limits_;
  Observer* observer_;
  std::vector<std::uint32_t> breakpoints_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> watchpoints_;
  StopReason end_reason_ = StopReason::StopRequested;
};

}  // namespace thrice
