// The board as a debugger target: short programs, assembled by the cross
// assembler, run under MachineTarget, and the registers, stops and port
// streams it shows are compared with what the machine did.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/asm.h"
#include "thrice/board.h"
#include "thrice/gdb_target.h"
#include "thrice/machine.h"
#include "thrice/machine_target.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kCode = 0x1000;
constexpr unsigned kS0 = 16, kS1 = 17, kRa = 31;

// Keeps each port's bytes; asks to stop once the message port has had
// `message_limit` bytes (0: never).
class Streams : public PortSink {
 public:
  explicit Streams(std::size_t message_limit = 0) : limit_(message_limit) {}
  bool port_byte(Port port, std::uint8_t byte) override {
    (port == Port::Message ? message : console).push_back(static_cast<char>(byte));
    return limit_ == 0 || message.size() < limit_;
  }
  std::string message, console;

 private:
  std::size_t limit_;
};

class Recorder : public Observer {
 public:
  void on_event(const Event& event) override { events.push_back(event); }
  std::vector<Event> events;
};

// A jump and link with its delay slot, a counting loop at the target that
// stores a byte to the message port on every turn.
constexpr const char* kProgram = R"(
  jal   target
  addiu $s0, $zero, 3      # delay slot
  nop
  nop
target:
  addiu $s1, $s1, 1
  addiu $t0, $zero, 0x41
  sb    $t0, 0xff0($zero)
  sw    $s1, 0x2000($zero)
  b     target
  nop
)";
constexpr std::uint32_t kTarget = kCode + 0x10;
constexpr std::uint32_t kPortStore = kTarget + 8;
constexpr std::uint32_t kWordStore = kTarget + 12;

class MachineTargetTest : public AsmTest {
 protected:
  void SetUp() override {
    AsmTest::SetUp();
    if (IsSkipped()) return;
    test::load_program(machine, kProgram, kCode);
    machine.set_pc(kCode);
    machine.set_sink(&streams);
  }

  std::uint32_t pc(MachineTarget& target) { return target.read_register(gdb_reg::kPc).value(); }

  Machine machine;
  Streams streams;
};

TEST_F(MachineTargetTest, StepRunsABranchWithItsDelaySlot) {
  MachineTarget target(machine, &streams, RunLimits{});
  EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Stepped);
  EXPECT_EQ(pc(target), kTarget);
  EXPECT_EQ(target.read_register(kS0), 3u);
  EXPECT_EQ(target.read_register(kRa), kCode + 8);
  EXPECT_EQ(machine.counters().instructions, 2u);
  // An instruction that is not a branch is one step.
  EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Stepped);
  EXPECT_EQ(pc(target), kTarget + 4);
  EXPECT_EQ(machine.counters().instructions, 3u);
}

TEST_F(MachineTargetTest, AStopInADelaySlotShowsTheBranch) {
  MachineTarget target(machine, &streams, RunLimits{});
  // A slice of one instruction ends between the jump and its delay slot.
  EXPECT_EQ(target.resume(ResumeKind::Continue, 1).kind, StopEvent::Kind::SliceDone);
  ASSERT_TRUE(machine.in_delay_slot());
  EXPECT_EQ(pc(target), kCode);
  // gdb writes back the pc it was shown; execution must not move.
  EXPECT_TRUE(target.write_register(gdb_reg::kPc, kCode));
  EXPECT_TRUE(machine.in_delay_slot());
  EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Stepped);
  EXPECT_EQ(pc(target), kTarget);
  EXPECT_EQ(target.read_register(kS0), 3u);
  EXPECT_EQ(machine.counters().instructions, 2u);

  // A breakpoint on a delay-slot instruction stops there, shown as the
  // branch; continuing runs the slot and follows the branch.
  machine.set_pc(kCode);
  target.set_breakpoint(kCode + 4);
  EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(pc(target), kCode);
  target.clear_breakpoint(kCode + 4);
  target.set_breakpoint(kTarget);
  EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(pc(target), kTarget);
}

TEST_F(MachineTargetTest, BreakpointsStopBeforeTheInstructionAndMoveOn) {
  MachineTarget target(machine, &streams, RunLimits{});
  target.set_breakpoint(kTarget);
  for (std::uint32_t turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(target.resume(ResumeKind::Continue, 1000).kind, StopEvent::Kind::Breakpoint);
    EXPECT_EQ(pc(target), kTarget);
    EXPECT_EQ(target.read_register(kS1), turn);
  }
  // A debugger stop is no exception: no vector, no Cause, no console mark.
  EXPECT_EQ(machine.counters().exceptions_total(), 0u);
  EXPECT_EQ(target.read_register(gdb_reg::kCause), 0u);
  EXPECT_EQ(streams.console, "");
  EXPECT_EQ(streams.message, "AA");
  // Guest memory never holds a breakpoint instruction.
  std::vector<std::uint8_t> code(4);
  ASSERT_TRUE(target.read_memory(kTarget, code));
  EXPECT_EQ(code, (std::vector<std::uint8_t>{0x26, 0x31, 0x00, 0x01}));  // addiu s1, s1, 1
}

TEST_F(MachineTargetTest, WatchpointsReportTheFirstWatchedByteStored) {
  MachineTarget target(machine, &streams, RunLimits{});
  target.set_watchpoint(board::kMsgPort, 1);
  StopEvent event = target.resume(ResumeKind::Continue, 1000);
  EXPECT_EQ(event.kind, StopEvent::Kind::Watchpoint);
  EXPECT_EQ(event.address, board::kMsgPort);
  // On a port as in RAM, the stop comes before the store; gdb reads the
  // port's last byte before and after it.
  EXPECT_EQ(streams.message, "");
  EXPECT_EQ(pc(target), kPortStore);
  std::vector<std::uint8_t> port(1);
  EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Watchpoint);
  EXPECT_EQ(streams.message, "A");
  ASSERT_TRUE(target.read_memory(board::kMsgPort, port));
  EXPECT_EQ(port[0], 'A');
  EXPECT_TRUE(target.clear_watchpoint(board::kMsgPort, 1));
  EXPECT_FALSE(target.clear_watchpoint(board::kMsgPort, 1));

  // A word store that covers a watched halfword reports the halfword, in
  // RAM before the store, as gdb expects of MIPS watchpoints.
  target.set_watchpoint(0x2002, 2);
  event = target.resume(ResumeKind::Continue, 1000);
  EXPECT_EQ(event.kind, StopEvent::Kind::Watchpoint);
  EXPECT_EQ(event.address, 0x2002u);
  EXPECT_EQ(pc(target), kWordStore);

  // A step that stores into a watched range reports the watchpoint too.
  target.set_watchpoint(board::kMsgPort, 1);
  machine.set_pc(kPortStore);
  event = target.resume(ResumeKind::Step, 1);
  EXPECT_EQ(event.kind, StopEvent::Kind::Watchpoint);
  EXPECT_EQ(event.address, board::kMsgPort);
  event = target.resume(ResumeKind::Step, 1);
  EXPECT_EQ(event.kind, StopEvent::Kind::Watchpoint);
  EXPECT_EQ(event.address, 0x2002u);
  EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Stepped);  // the branch and its slot
  EXPECT_EQ(pc(target), kTarget);
}

TEST_F(MachineTargetTest, RunLimitsEndTheRun) {
  {
    MachineTarget target(machine, &streams, RunLimits{3, nullptr});
    EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Ended);
    EXPECT_EQ(target.end_reason(), StopReason::InstructionLimit);
    EXPECT_EQ(machine.counters().instructions, 3u);
    EXPECT_EQ(target.resume(ResumeKind::Step, 1).kind, StopEvent::Kind::Ended);
    EXPECT_EQ(machine.counters().instructions, 3u);
  }
  {
    std::atomic<bool> stop{true};
    MachineTarget target(machine, &streams, RunLimits{RunLimits{}.until, &stop});
    EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Ended);
    EXPECT_EQ(target.end_reason(), StopReason::StopRequested);
  }
}

// Raises the run's stop flag once it has seen `after` events.
class StopAfter : public Observer {
 public:
  StopAfter(std::atomic<bool>& stop, std::uint64_t after) : stop_(stop), left_(after) {}
  void on_event(const Event&) override {
    if (left_ > 0 && --left_ == 0) stop_ = true;
  }

 private:
  std::atomic<bool>& stop_;
  std::uint64_t left_;
};

TEST_F(MachineTargetTest, AContinueComesBackWhenNoInstructionRetires) {
  // SYSCALL at the vector: every exception raises the next one, and no
  // instruction ever retires.
  constexpr std::uint32_t kSyscall = 0x0000000c;
  test::write_words(machine, board::kExceptionVector, {kSyscall});
  machine.set_pc(board::kExceptionVector);
  {
    MachineTarget target(machine, &streams, RunLimits{});
    EXPECT_EQ(target.resume(ResumeKind::Continue, 1000).kind, StopEvent::Kind::SliceDone);
    EXPECT_EQ(machine.counters().instructions, 0u);
    EXPECT_GE(machine.counters().exceptions[static_cast<std::size_t>(ExcCode::Sys)], 1000u);
  }
  // The run's own stop flag still ends such a run, long before a slice of
  // a billion would.
  std::atomic<bool> stop{false};
  StopAfter observer(stop, 5000);
  MachineTarget target(machine, &streams, RunLimits{RunLimits{}.until, &stop}, &observer);
  EXPECT_EQ(target.resume(ResumeKind::Continue, 1'000'000'000).kind, StopEvent::Kind::Ended);
  EXPECT_EQ(target.end_reason(), StopReason::StopRequested);
  EXPECT_LT(machine.counters().exceptions[static_cast<std::size_t>(ExcCode::Sys)], 100'000u);
}

// A step that meets an exception stops at the vector, EPC and Cause set,
// before the handler's first instruction: the instruction faults, or an
// interrupt is taken before it, or at the boundary after it. Both gdb's
// stepping (a breakpoint where the instruction leads, and a continue) and a
// plain step.
TEST_F(MachineTargetTest, AStepThatMeetsAnExceptionStopsAtTheVector) {
  constexpr std::uint32_t kSysCause = static_cast<std::uint32_t>(ExcCode::Sys) << cop0::kCauseExcShift;
  struct Case {
    std::string name;
    MachineConfig config;
    std::uint32_t pc;     // where the step ends
    std::uint32_t epc;    // when it ends at the vector
    std::uint32_t cause;
    std::uint64_t instructions;
  };
  auto with = [](auto change) {
    MachineConfig config;
    config.reset_status = cop0::kStatusIEc;
    change(config);
    return config;
  };
  const std::vector<Case> cases = {
      {"no exception", with([](MachineConfig&) {}), kTarget, 0, 0, 2},
      {"interrupt after the delay slot", with([](MachineConfig& c) { c.irq_at = {2}; }), board::kExceptionVector,
       kTarget, 0, 2},
      {"interrupt before the delay slot", with([](MachineConfig& c) { c.irq_at = {1}; }), board::kExceptionVector,
       kCode, cop0::kCauseBD, 1},
      {"interrupt pending from reset", with([](MachineConfig& c) { c.irq_at = {0}; }), board::kExceptionVector,
       kCode, 0, 0},
      {"tick", with([](MachineConfig& c) { c.tick = 2; }), board::kExceptionVector, kTarget, 0, 2},
      {"interrupts off", with([](MachineConfig& c) { c.irq_at = {2}; c.reset_status = 0; }), kTarget, 0, 0, 2},
      {"injected fault", with([](MachineConfig& c) { c.faults = {{ExcCode::Sys, 2}}; }), board::kExceptionVector,
       kTarget, kSysCause, 2},
      {"recurring fault", with([](MachineConfig& c) { c.recurring_faults = {{ExcCode::Sys, kCode}}; }),
       board::kExceptionVector, kCode, kSysCause, 0},
  };
  for (const ResumeKind kind : {ResumeKind::Step, ResumeKind::Continue}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (kind == ResumeKind::Step ? ", step" : ", breakpoint and continue"));
      Machine board(c.config);
      test::load_program(board, kProgram, kCode);
      board.reset();
      board.set_pc(kCode);
      MachineTarget target(board, &streams, RunLimits{});
      if (kind == ResumeKind::Continue) target.set_breakpoint(kTarget);
      // The slice is long enough for a handler of nops to come round to the
      // faulting instruction again, which a plain continue would do.
      const StopEvent stop = target.resume(kind, 100'000);
      EXPECT_EQ(stop.kind, c.pc == kTarget && kind == ResumeKind::Continue ? StopEvent::Kind::Breakpoint
                                                                          : StopEvent::Kind::Stepped);
      EXPECT_EQ(pc(target), c.pc);
      EXPECT_EQ(board.counters().instructions, c.instructions);
      if (c.pc == board::kExceptionVector) {
        EXPECT_EQ(target.read_register(gdb_reg::kEpc), c.epc);
        EXPECT_EQ(target.read_register(gdb_reg::kCause).value() & ~cop0::kCauseIP2, c.cause);
        EXPECT_EQ(board.counters().exceptions_total(), 1u);
      }
    }
  }
}

// A continue with no breakpoint where its first instruction leads is no
// step: the handler runs, and the run goes on to the breakpoint further on.
TEST_F(MachineTargetTest, AContinueRunsTheHandlersItMeets) {
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.irq_at = {2};
  Machine board(config);
  test::load_program(board, kProgram, kCode);
  // A handler that returns to the victim: mfc0 k0, EPC; jr k0; rfe.
  test::write_words(board, board::kExceptionVector, {0x401a7000, 0x03400008, 0x42000010});
  board.reset();
  board.set_pc(kCode);
  MachineTarget target(board, &streams, RunLimits{});
  target.set_breakpoint(kTarget + 4);
  const StopEvent stop = target.resume(ResumeKind::Continue, 100'000);
  EXPECT_EQ(stop.kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(pc(target), kTarget + 4);
  EXPECT_EQ(board.counters().exceptions_total(), 1u);
}

// A jump to the vector is no exception entry: gdb's step over it ends at its
// breakpoint there.
TEST_F(MachineTargetTest, AJumpToTheVectorIsNoExceptionEntry) {
  machine.set_reg(kS0, board::kExceptionVector);
  constexpr std::uint32_t kJrS0 = 0x02000008;
  test::write_words(machine, kCode, {kJrS0, 0x00000000});
  MachineTarget target(machine, &streams, RunLimits{});
  target.set_breakpoint(board::kExceptionVector);
  const StopEvent stop = target.resume(ResumeKind::Continue, 100);
  EXPECT_EQ(stop.kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(stop.address, board::kExceptionVector);
  EXPECT_EQ(machine.counters().exceptions_total(), 0u);
  EXPECT_EQ(machine.counters().instructions, 2u);
}

TEST_F(MachineTargetTest, TheSinksStopWinsOverAWatchpointAndASingleStep) {
  for (const bool step : {false, true}) {
    SCOPED_TRACE(step ? "step" : "continue");
    Machine m;
    test::load_program(m, kProgram, kCode);
    m.set_pc(kCode);
    Streams limited(2);
    m.set_sink(&limited);
    MachineTarget target(m, &limited, RunLimits{});
    target.set_watchpoint(board::kMsgPort, 1);
    StopEvent event;
    for (int i = 0; i < 100; ++i) {
      event = target.resume(step ? ResumeKind::Step : ResumeKind::Continue, 1000);
      if (event.kind == StopEvent::Kind::Ended) break;
    }
    EXPECT_EQ(event.kind, StopEvent::Kind::Ended);
    EXPECT_EQ(target.end_reason(), StopReason::SinkStop);
    EXPECT_EQ(limited.message, "AA");
    EXPECT_EQ(m.pc(), kPortStore + 4);
  }
}

TEST_F(MachineTargetTest, MemoryAccessNeverReachesAPort) {
  MachineTarget target(machine, &streams, RunLimits{});
  std::vector<std::uint8_t> bytes(1);
  // The debugger reads a port as the last byte stored to it, 0 before any.
  EXPECT_TRUE(target.read_memory(board::kMsgPort, bytes));
  EXPECT_EQ(bytes[0], 0);
  EXPECT_TRUE(target.read_memory(board::kConsolePort, bytes));
  EXPECT_EQ(bytes[0], 0);
  EXPECT_FALSE(target.read_memory(board::kRamEnd, bytes));
  std::vector<std::uint8_t> across(3, 0xEE);  // RAM, the port, RAM
  ASSERT_TRUE(target.write_memory(board::kMsgPort - 1, std::vector<std::uint8_t>{0x44}));
  ASSERT_TRUE(target.write_memory(board::kMsgPort + 1, std::vector<std::uint8_t>{0x66}));
  EXPECT_TRUE(target.read_memory(board::kMsgPort - 1, across));
  EXPECT_EQ(across, (std::vector<std::uint8_t>{0x44, 0x00, 0x66}));
  std::vector<std::uint8_t> past_ram(2, 0xEE);  // the console port, then no memory
  EXPECT_FALSE(target.read_memory(board::kConsolePort - 1, past_ram));
  EXPECT_EQ(past_ram, (std::vector<std::uint8_t>(2, 0xEE)));
  EXPECT_FALSE(target.write_memory(board::kMsgPort, std::vector<std::uint8_t>{'x'}));
  EXPECT_FALSE(target.write_memory(board::kMsgPort - 1, std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(streams.message, "");
  std::vector<std::uint8_t> before(1);
  ASSERT_TRUE(target.read_memory(board::kMsgPort - 1, before));

  // A write into code takes effect at the next fetch: "addiu s1, s1, 5".
  ASSERT_TRUE(target.write_memory(kTarget, std::vector<std::uint8_t>{0x26, 0x31, 0x00, 0x05}));
  target.set_breakpoint(kTarget + 4);
  EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(target.read_register(kS1), 5u);
}

TEST_F(MachineTargetTest, RegistersMapToTheMachine) {
  MachineTarget target(machine, &streams, RunLimits{});
  const std::vector<std::pair<int, std::uint32_t>> values = {
      {4, 0x11111111},        {gdb_reg::kStatus, 0x10000001}, {gdb_reg::kLo, 0x22222222},
      {gdb_reg::kHi, 0x33333333}, {gdb_reg::kBadVAddr, 0x44444444}, {gdb_reg::kCause, 0x00000300},
      {gdb_reg::kPc, kTarget},  {gdb_reg::kEpc, 0x55555554},
  };
  for (const auto& [regno, value] : values) {
    EXPECT_TRUE(target.write_register(regno, value)) << regno;
    EXPECT_EQ(target.read_register(regno), value) << regno;
  }
  EXPECT_EQ(machine.reg(4), 0x11111111u);
  EXPECT_EQ(machine.cop0(cop0::kStatus), 0x10000001u);
  EXPECT_EQ(machine.lo(), 0x22222222u);
  EXPECT_EQ(machine.hi(), 0x33333333u);
  EXPECT_EQ(machine.cop0(cop0::kBadVAddr), 0x44444444u);
  EXPECT_EQ(machine.cop0(cop0::kCause), 0x00000300u);
  EXPECT_EQ(machine.pc(), kTarget);
  EXPECT_EQ(machine.cop0(cop0::kEpc), 0x55555554u);

  EXPECT_TRUE(target.write_register(0, 5));
  EXPECT_EQ(target.read_register(0), 0u);  // r0 stays 0
  // PRId is fixed: writing back what it reads is the only write it takes.
  EXPECT_EQ(target.read_register(gdb_reg::kPrid), board::kPrid);
  EXPECT_TRUE(target.write_register(gdb_reg::kPrid, board::kPrid));
  EXPECT_FALSE(target.write_register(gdb_reg::kPrid, 0));
  // The board has no FPU.
  for (int regno : {gdb_reg::kFpuFirst, gdb_reg::kFpuFirst + gdb_reg::kFpuCount - 1}) {
    EXPECT_FALSE(target.read_register(regno)) << regno;
    EXPECT_FALSE(target.write_register(regno, 0)) << regno;
  }
  EXPECT_FALSE(target.read_register(gdb_reg::kCount));
  EXPECT_FALSE(target.read_register(-1));
}

TEST_F(MachineTargetTest, MonitorCommandsShowTheMachine) {
  // An interrupt at count 3 (taken: Status.IEc is 1), a tick, requests to
  // come, and a Sys fault on the way.
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.tick = 1000;
  config.irq_at = {3, 5000, 7000};
  config.faults = {{ExcCode::Sys, 0}};
  Machine faulting(config);
  test::load_program(faulting, kProgram, kCode);
  faulting.reset();
  faulting.set_pc(kCode);
  Streams sink;
  faulting.set_sink(&sink);
  MachineTarget target(faulting, &sink, RunLimits{});
  std::vector<std::string> names;
  for (const auto& command : target.monitor_commands()) names.emplace_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cop0", "counters", "irq"}));
  EXPECT_FALSE(target.run_monitor("help"));  // the stub's own
  EXPECT_FALSE(target.run_monitor("cop"));

  // The Sys fault enters the exception vector, where this program has no
  // handler; the test sends it back to the program by hand.
  Recorder events;
  faulting.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, 1}, &events);
  ASSERT_EQ(events.events.size(), 1u);
  ASSERT_EQ(events.events[0].kind, Event::Kind::Exception);
  const std::string cop0 = target.run_monitor("cop0").value();
  char epc[64];
  std::snprintf(epc, sizeof epc, "c0_epc      0x%08x\n", events.events[0].epc);
  EXPECT_NE(cop0.find(epc), std::string::npos) << cop0;
  EXPECT_NE(cop0.find("ExcCode=8 (Sys)"), std::string::npos) << cop0;
  // The KU/IE stack pushed: interrupts were on, now they are off.
  EXPECT_NE(cop0.find("c0_sr       0x00000004  KUc=0 IEc=0  KUp=0 IEp=1  KUo=0 IEo=0"), std::string::npos) << cop0;
  EXPECT_NE(cop0.find("c0_prid     0x00000200\n"), std::string::npos) << cop0;

  faulting.set_cop0(cop0::kStatus, cop0::kStatusIEc);
  faulting.set_pc(kCode);
  faulting.run(RunLimits{10, nullptr}, &events);
  const std::string counters = target.run_monitor("counters").value();
  EXPECT_EQ(counters, "instructions retired 10\nexceptions taken     2 Int=1 Sys=1\n") << counters;

  // Inside the handler the interrupt taken at 3 left IEc off; a request
  // made now waits.
  std::string irq = target.run_monitor("irq").value();
  EXPECT_NE(irq.find("request     none pending\n"), std::string::npos) << irq;
  EXPECT_NE(irq.find("c0_sr.IEc   0\n"), std::string::npos) << irq;
  faulting.set_cop0(cop0::kCause, cop0::kCauseIP2);
  irq = target.run_monitor("irq").value();
  EXPECT_NE(irq.find("request     pending (c0_cause.IP2); waits for c0_sr.IEc\n"), std::string::npos) << irq;
  EXPECT_NE(irq.find("tick        every 1000 instructions; the next after instruction 1000\n"), std::string::npos)
      << irq;
  EXPECT_NE(irq.find("irq-at      5000, 7000\n"), std::string::npos) << irq;
}

TEST_F(MachineTargetTest, RunsUnderTheTargetEqualARunWithout) {
  // Steps, short slices and stops at breakpoints give the same events and
  // streams as one plain run to the same count.
  Machine plain;
  test::load_program(plain, kProgram, kCode);
  plain.set_pc(kCode);
  Streams plain_streams;
  plain.set_sink(&plain_streams);
  Recorder plain_events;
  plain.run(RunLimits{200, nullptr}, &plain_events);

  Recorder events;
  {
    MachineTarget target(machine, &streams, RunLimits{200, nullptr}, &events);
    target.set_breakpoint(kWordStore);
    target.set_watchpoint(board::kMsgPort, 1);
    for (int i = 0; i < 1000; ++i) {
      const ResumeKind kind = i % 3 == 0 ? ResumeKind::Step : ResumeKind::Continue;
      if (target.resume(kind, 7).kind == StopEvent::Kind::Ended) break;
    }
    EXPECT_EQ(target.end_reason(), StopReason::InstructionLimit);
  }
  EXPECT_EQ(machine.counters().instructions, 200u);
  EXPECT_EQ(streams.message, plain_streams.message);
  EXPECT_EQ(events.events, plain_events.events);
  EXPECT_EQ(machine.pc(), plain.pc());
}

TEST_F(MachineTargetTest, EndingTheTargetLeavesTheMachineAsItWas) {
  {
    MachineTarget target(machine, &streams, RunLimits{});
    target.set_breakpoint(kTarget);
    target.set_watchpoint(board::kMsgPort, 1);
    EXPECT_EQ(target.resume(ResumeKind::Continue, 100).kind, StopEvent::Kind::Breakpoint);
  }
  // No breakpoint or watchpoint is left, and the bytes go straight to the
  // machine's own sink again.
  EXPECT_EQ(streams.message, "");
  EXPECT_EQ(machine.run(RunLimits{machine.counters().instructions + 100, nullptr}),
            StopReason::InstructionLimit);
  EXPECT_GT(streams.message.size(), 10u);
}

// A hazard sink that asks to stop stops a continue before the instruction,
// shown to gdb as a trap there; continuing performs it and goes on.
TEST(MachineTargetHazards, AHazardStopIsATrapBeforeTheInstruction) {
  if (!test::have_mips_tools()) GTEST_SKIP() << "no MIPS cross tools";
  struct StopAtEach final : HazardSink {
    int met = 0;
    bool hazard(const Hazard&) override {
      ++met;
      return false;
    }
  };
  constexpr std::uint32_t kAt = 0x3000;
  Machine machine;
  test::load_program(machine,
                     "lw $t0, 0x2000($zero)\n"
                     "addu $t1, $t0, $zero\n"
                     "1: b 1b\n"
                     "nop\n",
                     kAt);
  machine.set_pc(kAt);
  StopAtEach sink;
  machine.set_hazard_sink(&sink);
  Streams streams;
  MachineTarget target(machine, &streams, RunLimits{});
  const StopEvent stop = target.resume(ResumeKind::Continue, 1000);
  EXPECT_EQ(stop.kind, StopEvent::Kind::Breakpoint);
  EXPECT_EQ(target.read_register(gdb_reg::kPc), kAt + 4);
  EXPECT_EQ(machine.counters().instructions, 1u);
  EXPECT_EQ(target.resume(ResumeKind::Continue, 1000).kind, StopEvent::Kind::SliceDone);
  EXPECT_EQ(sink.met, 1);
}

}  // namespace
}  // namespace thrice
