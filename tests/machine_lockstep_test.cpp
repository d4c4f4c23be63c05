// The lock-step interface: the events step() reports, snapshots restored
// by value, breakpoints and watchpoints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/asm.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using test::AsmTest;

// Runs short programs and checks what a debugger or co-simulator needs from the machine. The
// Lockstep tests check events against hand-set values or between two executions of one busy
// program, with a recording sink catching the port bytes alongside. The DebugPoints tests stop
// runs at breakpoints and watchpoints and judge the place by the retired count, which exceptions
// do not advance. Limits given to the run calls are absolute values of that count, not lengths.
constexpr std::uint32_t kMain = 0x400;

class RecordingSink : public PortSink {
 public:
  // Returning true keeps the run going; false would end it with a sink stop.
  bool port_byte(Port port, std::uint8_t byte) override {
    bytes.emplace_back(port, byte);
    return true;
  }
  std::vector<std::pair<Port, std::uint8_t>> bytes;
};

// Fields left at their defaults say that the instruction wrote no register and stored nothing. The
// comparison covers whole events, so a test must set every effect it expects.
Event retired(std::uint64_t count, std::uint32_t pc, std::uint32_t word) {
  Event e;
  e.kind = Event::Kind::Retired;
  e.count = count;
  e.pc = pc;
  e.word = word;
  e.op = decode(word);
  return e;
}

class Lockstep : public AsmTest {};

TEST_F(Lockstep, StepReportsWhatEachInstructionDid) {
  const std::vector<std::string> lines = {
      "addiu $v0, $zero, 5", "sw $v0, 0x200($zero)", "mult $v0, $v0",          "mthi $v0",
      "mtlo $zero",          "mtc0 $v0, $12",        "swr $v0, 0x201($zero)",   "sb $v0, 0xff0($zero)",
      "mfc0 $t0, $12",       "syscall",
  };
  const std::vector<std::uint32_t> words = test::assemble_words(lines);
  Machine m;
  RecordingSink sink;
  m.set_sink(&sink);
  test::write_words(m, kMain, words);
  m.set_pc(kMain);

  std::vector<Event> expected;
  // A retired event's count includes the instruction itself: index 0 gives count 1 at 0x400, index
  // 8 gives count 9 at 0x420.
  auto at = [&](std::size_t i) { return retired(i + 1, kMain + static_cast<std::uint32_t>(4 * i), words[i]); };
  Event e = at(0);
  e.dest = Dest::Gpr, e.dest_index = 2, e.dest_value = 5;
  expected.push_back(e);
  e = at(1);
  e.stored = true, e.store_size = 4, e.store_address = 0x200, e.store_value = 5;
  expected.push_back(e);
  e = at(2);
  // For a HI/LO pair, dest_value is HI and dest_value2 is LO: 5 * 5 = 25 fits in LO and leaves HI
  // at 0.
  e.dest = Dest::HiLo, e.dest_value = 0, e.dest_value2 = 25;
  expected.push_back(e);
  e = at(3);
  e.dest = Dest::Hi, e.dest_value = 5;
  expected.push_back(e);
  e = at(4);
  e.dest = Dest::Lo, e.dest_value = 0;
  expected.push_back(e);
  e = at(5);
  e.dest = Dest::Cop0, e.dest_index = cop0::kStatus, e.dest_value = 5;
  expected.push_back(e);
  e = at(6);
  // The event describes the bytes written, not the operand address. Big-endian SWR at 0x201 writes
  // the register's low two bytes to 0x200-0x201, hence address 0x200, size 2 and value 5.
  e.stored = true, e.store_size = 2, e.store_address = 0x200, e.store_value = 5;
  expected.push_back(e);
  e = at(7);
  e.stored = true, e.store_size = 1, e.store_address = board::kMsgPort, e.store_value = 5;
  expected.push_back(e);
  e = at(8);
  e.dest = Dest::Gpr, e.dest_index = 8, e.dest_value = 5;
  expected.push_back(e);
  e = Event{};
  e.kind = Event::Kind::Exception;
  // The syscall does not retire, so the count stays at the nine instructions before it. It is the
  // tenth word, at 0x400 + 36, and outside a delay slot EPC equals its own address.
  e.count = 9;
  e.pc = kMain + 36;
  e.word = words[9];
  e.op = Op::Syscall;
  e.exc = ExcCode::Sys;
  e.epc = kMain + 36;
  e.cause = static_cast<std::uint32_t>(ExcCode::Sys) << cop0::kCauseExcShift;
  expected.push_back(e);

  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(m.step(), expected[i]);
  }
  // Of the three stores only the sb goes to the port; the sw and swr go to RAM and must not reach
  // the sink.
  EXPECT_EQ(sink.bytes, (std::vector<std::pair<Port, std::uint8_t>>{{Port::Message, 5}}));
  EXPECT_EQ(m.pc(), board::kExceptionVector);
}

TEST_F(Lockstep, FetchFaultAndInterruptEventsCarryNoWord) {
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.irq_at = {0};
  Machine m(config);
  // No memory answers at 0x10000, yet the first step reports the interrupt: it is taken before the
  // fetch is tried.
  m.set_pc(0x10000);
  Event e = m.step();
  EXPECT_EQ(e.kind, Event::Kind::Exception);
  EXPECT_EQ(e.exc, ExcCode::Int);
  EXPECT_EQ(e.pc, 0x10000u);
  EXPECT_EQ(e.word, 0u);
  // The interrupt moved the pc to the vector, so it is set back. With the single scheduled
  // interrupt spent, the same address now gets as far as the fetch and faults.
  m.set_pc(0x10000);
  e = m.step();
  EXPECT_EQ(e.exc, ExcCode::IBE);
  EXPECT_EQ(e.word, 0u);
  EXPECT_EQ(e.count, 0u);
}

// A program that keeps the schedule busy: it prints, takes tick
// interrupts, meets an injected fault and rewrites one of its own
// instructions.
constexpr const char* kBusyProgram =
    "  j 0x400\n"
    "  nop\n"
    ".org 0x3c\n"
    "  mfc0 $k0, $14\n"
    "  addiu $s1, $s1, 1\n"
    "  jr $k0\n"
    "  rfe\n"
    ".org 0x400\n"
    "  ori $t0, $zero, 1\n"
    "  mtc0 $t0, $12\n"
    "1: addiu $v0, $v0, 1\n"
    "  andi $t1, $v0, 0x3f\n"
    "  ori $t1, $t1, 0x40\n"
    "  sb $t1, 0xff0($zero)\n"
    "  multu $v0, $v0\n"
    "  mflo $t2\n"
    "  sw $t2, 0x2000($zero)\n"
    "  beq $zero, $zero, 1b\n"
    "  sw $t2, 0x2004($zero)\n";

// The program's fourth instruction enables interrupts, so the request at 5 comes just after that.
// A snapshot at 250 then has the request at 500 and both faults still ahead of it, which makes the
// position in the schedule part of what a restore must bring back.
MachineConfig busy_config() {
  MachineConfig config;
  config.tick = 37;
  config.irq_at = {5, 500};
  config.faults = {{ExcCode::Bp, 300}, {ExcCode::RI, 1200}};
  return config;
}

// Steps that raise an exception count towards n too, so n events retire fewer than n instructions
// when interrupts or faults occur.
std::vector<Event> steps(Machine& m, int n) {
  std::vector<Event> events;
  for (int i = 0; i < n; ++i) events.push_back(m.step());
  return events;
}

TEST_F(Lockstep, SnapshotRestoredAndRerunGivesTheSameEvents) {
  Machine m(busy_config());
  RecordingSink sink;
  m.set_sink(&sink);
  test::load_program(m, kBusyProgram, 0);
  m.run_to(250);
  const Machine::Snapshot snapshot = m.snapshot();

  // The sink belongs to the test and already holds the bytes printed before the snapshot, so
  // comparisons start from this offset.
  const std::size_t bytes_before = sink.bytes.size();
  const std::vector<Event> first = steps(m, 1500);
  const std::vector<std::pair<Port, std::uint8_t>> first_bytes(sink.bytes.begin() + bytes_before, sink.bytes.end());
  const Counters first_counters = m.counters();

  // Change code, data and registers after the snapshot; restoring undoes
  // all of it, decoded instructions included.
  test::write_words(m, kMain + 8, test::assemble_words({"addiu $v0, $v0, 7"}));
  // The patched word at 0x408 is the first of the loop. This step also moves the machine on by one
  // more event, which the restore has to undo as well.
  m.step();
  m.set_reg(2, 0);
  m.restore(snapshot);
  EXPECT_EQ(m.counters().instructions, 250u);
  // Restoring the machine does not take bytes back from the sink, so those of the first run are
  // cut off by hand.
  sink.bytes.resize(bytes_before);
  EXPECT_EQ(steps(m, 1500), first);
  EXPECT_EQ(std::vector(sink.bytes.begin() + bytes_before, sink.bytes.end()), first_bytes);
  EXPECT_EQ(m.counters().exceptions, first_counters.exceptions);
  EXPECT_EQ(m.counters().instructions, first_counters.instructions);

  // Another machine with the same configuration continues from it too.
  Machine other(busy_config());
  RecordingSink other_sink;
  other.set_sink(&other_sink);
  // No program is loaded here: memory comes from the snapshot. The sink attached beforehand stays
  // attached, and being new it holds only bytes from after the snapshot.
  other.restore(snapshot);
  EXPECT_EQ(steps(other, 1500), first);
  EXPECT_EQ(other_sink.bytes, first_bytes);

  // The run exercised what it was meant to.
  EXPECT_GT(first_counters.interrupts(), 10u);
  // The handler returns to the interrupted address, so the instruction there is reached again; a
  // count of one shows that an injected fault does not fire twice.
  EXPECT_EQ(first_counters.exceptions[static_cast<std::size_t>(ExcCode::Bp)], 1u);
  EXPECT_EQ(first_counters.exceptions[static_cast<std::size_t>(ExcCode::RI)], 1u);
}

// Two machines side by side, one run fast and one stepped, agree.
TEST_F(Lockstep, RunAndStepAgree) {
  Machine fast(busy_config()), stepped(busy_config());
  RecordingSink fast_sink, stepped_sink;
  fast.set_sink(&fast_sink);
  stepped.set_sink(&stepped_sink);
  test::load_program(fast, kBusyProgram, 0);
  test::load_program(stepped, kBusyProgram, 0);
  EXPECT_EQ(fast.run_to(3000), StopReason::InstructionLimit);
  while (stepped.counters().instructions < 3000) stepped.step();
  // The stepped machine was driven by retired count, not by number of steps, because steps that
  // take an exception would otherwise leave it behind the fast one.
  EXPECT_EQ(fast.pc(), stepped.pc());
  for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(fast.reg(i), stepped.reg(i)) << i;
  EXPECT_EQ(fast.counters().exceptions, stepped.counters().exceptions);
  EXPECT_EQ(fast_sink.bytes, stepped_sink.bytes);
  EXPECT_EQ(fast.cop0(cop0::kStatus), stepped.cop0(cop0::kStatus));
  EXPECT_EQ(fast.cop0(cop0::kCause), stepped.cop0(cop0::kCause));
}

class DebugPoints : public AsmTest {
 protected:
  // A loop of five instructions; $v0 counts passes.
  void load_loop(Machine& m) {
    test::load_program(m,
                       "1: addiu $v0, $v0, 1\n"
                       "   nop\n"
                       "   nop\n"
                       "   beq $zero, $zero, 1b\n"
                       "   addiu $v1, $v1, 1\n",
                       kMain);
    m.set_pc(kMain);
  }
};

TEST_F(DebugPoints, BreakpointStopsBeforeAndResumesPastIt) {
  Machine m;
  load_loop(m);
  m.add_breakpoint(kMain + 8);
  // The single removal further down must clear the address although it was added twice.
  m.add_breakpoint(kMain + 8);  // once is enough
  EXPECT_EQ(m.run(), StopReason::Breakpoint);
  EXPECT_EQ(m.pc(), kMain + 8);
  EXPECT_EQ(m.counters().instructions, 2u);
  // Resuming runs the instruction under the breakpoint and stops at it
  // again one pass later.
  EXPECT_EQ(m.run(), StopReason::Breakpoint);
  EXPECT_EQ(m.pc(), kMain + 8);
  // One pass is five instructions, so 2 + 5 = 7.
  EXPECT_EQ(m.counters().instructions, 7u);
  // step() ignores breakpoints.
  EXPECT_EQ(m.step().pc, kMain + 8);
  m.remove_breakpoint(kMain + 8);
  EXPECT_EQ(m.run_to(100), StopReason::InstructionLimit);
  // 100 instructions are 20 whole passes of five.
  EXPECT_EQ(m.reg(2), 20u);
}

TEST_F(DebugPoints, BreakpointInADelaySlotKeepsTheBranch) {
  Machine m;
  load_loop(m);
  m.add_breakpoint(kMain + 16);
  EXPECT_EQ(m.run(), StopReason::Breakpoint);
  EXPECT_EQ(m.pc(), kMain + 16);
  // The branch has retired but its jump is still to come. If the stop lost it, the next run would
  // carry on past the loop's end instead of going back to its start.
  EXPECT_TRUE(m.in_delay_slot());
  EXPECT_EQ(m.run(), StopReason::Breakpoint);
  // The first stop comes after 4 instructions and the second a pass later, at 9. By then $v0 has
  // been raised twice, but the delay slot has run only once.
  EXPECT_EQ(m.counters().instructions, 9u);
  EXPECT_EQ(m.reg(2), 2u);
  EXPECT_EQ(m.reg(3), 1u);
}

TEST_F(DebugPoints, BreakpointLimitAndOrder) {
  Machine m;
  load_loop(m);
  m.add_breakpoint(kMain);
  // The limit is checked first: a run to the current count does nothing.
  EXPECT_EQ(m.run_to(0), StopReason::InstructionLimit);
  // Starting on a breakpoint runs it.
  EXPECT_EQ(m.run_to(3), StopReason::InstructionLimit);
  EXPECT_EQ(m.run(RunLimits{1000}), StopReason::Breakpoint);
  EXPECT_EQ(m.counters().instructions, 5u);
}

// A breakpoint on the exception vector stops a run whose first event is an
// interrupt: the run moved on from where it started.
TEST_F(DebugPoints, BreakpointAtVectorAfterAnExceptionAtTheStart) {
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.irq_at = {0};
  Machine m(config);
  load_loop(m);
  m.add_breakpoint(board::kExceptionVector);
  EXPECT_EQ(m.run(RunLimits{100}), StopReason::Breakpoint);
  EXPECT_EQ(m.pc(), board::kExceptionVector);
  EXPECT_EQ(m.counters().interrupts(), 1u);
  // The stop comes before the handler's first instruction, and entering the exception retired
  // nothing.
  EXPECT_EQ(m.counters().instructions, 0u);
}

TEST_F(DebugPoints, WatchpointStopsBeforeAStoreIntoTheRange) {
  Machine m;
  test::load_program(m,
                     "  sw $a1, 0x1ffc($zero)\n"   // below
                     "  sb $a1, 0x2004($zero)\n"   // above
                     "  sh $a1, 0x2002($zero)\n"   // hit
                     "  swr $a1, 0x1fff($zero)\n"  // 0x1ffc-0x1fff
                     "  swl $a1, 0x1ffd($zero)\n"  // 0x1ffd-0x1fff
                     "  swr $a1, 0x2000($zero)\n"  // 0x2000 alone: hit
                     "  swl $a1, 0x2003($zero)\n"  // 0x2003 alone: hit
                     "  lw $t0, 0x2000($zero)\n"
                     "1: beq $zero, $zero, 1b\n"
                     "  nop\n",
                     kMain);
  m.set_pc(kMain);
  // Four different bytes make each partial store recognisable in the watched word.
  m.set_reg(5, 0x11223344);
  m.add_watchpoint(0x2000, 4);
  // Each stop comes before the storing instruction runs; the next run
  // performs it.
  struct Stop {
    std::uint64_t count;
    std::uint32_t hit;
    std::uint32_t word;  // at 0x2000, before the store
  };
  // The sh leaves 0x3344 in the low half. The next two stores end at 0x1fff and pass unnoticed, so
  // the second stop is at count 5. The swr then puts 0x44 at 0x2000, and the final swl puts 0x11
  // at 0x2003, giving 0x44003311.
  for (const Stop& stop : {Stop{2, 0x2002, 0}, Stop{5, 0x2000, 0x00003344}, Stop{6, 0x2003, 0x44003344}}) {
    SCOPED_TRACE(stop.count);
    EXPECT_EQ(m.run(RunLimits{100}), StopReason::Watchpoint);
    EXPECT_EQ(m.counters().instructions, stop.count);
    EXPECT_EQ(m.watch_hit(), stop.hit);
    EXPECT_EQ(test::read_word(m, 0x2000), stop.word);
  }
  m.remove_watchpoint(0x2000, 4);
  EXPECT_EQ(m.run(RunLimits{100}), StopReason::InstructionLimit);
  EXPECT_EQ(test::read_word(m, 0x2000), 0x44003311u);
}

TEST_F(DebugPoints, WatchedPortSeesByteStoresOnly) {
  Machine m;
  RecordingSink sink;
  m.set_sink(&sink);
  test::load_program(m,
                     ".org 0x3c\n"
                     "  nop\n"
                     "  nop\n"
                     ".org 0x400\n"
                     "  sw $a1, 0xff0($zero)\n"
                     "  nop\n"
                     "  sb $a1, 0xff0($zero)\n",
                     0);
  m.set_pc(kMain);
  m.add_watchpoint(board::kMsgPort, 1);
  // The word store faults (DBE) and stores nothing: no stop.
  EXPECT_EQ(m.run(RunLimits{2}), StopReason::InstructionLimit);
  EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(ExcCode::DBE)], 1u);
  // Those nops never return from the exception, so the test moves the pc past the sw itself.
  m.set_pc(kMain + 4);
  EXPECT_EQ(m.run(RunLimits{10}), StopReason::Watchpoint);
  EXPECT_EQ(m.watch_hit(), board::kMsgPort);
  EXPECT_EQ(m.pc(), kMain + 8);
  EXPECT_TRUE(sink.bytes.empty());  // stopped before the store
  // Three instructions have retired by now, so a limit of 4 lets just the held-back sb through.
  EXPECT_EQ(m.run(RunLimits{4}), StopReason::InstructionLimit);
  EXPECT_EQ(sink.bytes.size(), 1u);
}

}  // namespace
}  // namespace thrice
