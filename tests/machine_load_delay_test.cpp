// The R3000's load delay (MachineConfig::load_delay) and the hazard report
// (Machine::set_hazard_sink): what the instruction after a load reads, the
// LWL/LWR merge, loads in branch delay slots, exceptions between a load and
// its neighbour, snapshots and the debugger's writes; then every hazard
// kind, and the cases that are none. Each program runs stepped (the
// interpreter, observed), and in run() on each engine, which must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/twin.h"
#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kMain = 0x400, kData = 0x800;
constexpr unsigned kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kRa = 31;

// The exception entry the programs share: it keeps v0 at kSeen, so that a
// test sees what the handler's first instruction reads, and resumes at the
// victim after an interrupt and after it otherwise. Itself free of hazards.
constexpr std::uint32_t kSeen = 0x7F0;
constexpr const char* kHandler =
    "sw $v0, 0x7f0($zero)\n"
    "mfc0 $k0, $13\n"
    "mfc0 $k1, $14\n"
    "andi $k0, $k0, 0x7c\n"
    "bne $k0, $zero, 1f\n"
    "nop\n"
    "jr $k1\n"
    "rfe\n"
    "1: addiu $k1, $k1, 4\n"
    "jr $k1\n"
    "rfe\n";

// Data at kData: bytes 11 22 ... 88, then kData + 16 (an address), 0xBEEF,
// 0xCAFE.
const std::vector<std::uint32_t> kWords = {0x11223344, 0x55667788, kData + 16, 0xBEEF, 0xCAFE, 0xF00D};

struct Start {
  std::string program;  // at kMain, ending at a BREAK
  MachineConfig config;
};

Machine make(const Start& start, Engine engine) {
  MachineConfig config = start.config;
  config.engine = engine;
  Machine m(config);
  test::load_program(m, kHandler, board::kExceptionVector);
  test::load_program(m, start.program, kMain);
  test::write_words(m, kData, kWords);
  m.set_pc(kMain);
  m.set_reg(kA0, kData);
  m.set_reg(kV0, 0xAA);
  return m;
}

std::uint64_t breaks(const Machine& m) { return m.counters().exceptions[static_cast<std::size_t>(ExcCode::Bp)]; }

// Runs the program to its BREAK stepped, then in run() on each engine
// for as many events; returns the stepped machine after checking that
// the others agree with it.
Machine run_everywhere(const Start& start) {
  Machine stepped = make(start, Engine::Interpreter);
  std::uint64_t events = 0;
  while (breaks(stepped) == 0 && events < 200) {
    stepped.step();
    ++events;
  }
  EXPECT_EQ(breaks(stepped), 1u) << "the program did not reach its break";
  for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
    SCOPED_TRACE(std::string("run() on ") + std::string(engine_name(engine)));
    Machine m = make(start, engine);
    m.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, events});
    EXPECT_EQ(test::describe_state(m), test::describe_state(stepped));
    EXPECT_TRUE(test::ram_bytes(m) == test::ram_bytes(stepped));
  }
  return stepped;
}

struct DelayCase {
  const char* name;
  std::string program;
  // The registers after the break: with the load delay, and without.
  std::vector<std::pair<unsigned, std::uint32_t>> delayed, plain;
  std::uint32_t status = 0;
  std::vector<std::uint64_t> irq_at = {};
  std::vector<InjectedFault> faults = {};
};

class LoadDelay : public AsmTest {};

TEST_F(LoadDelay, TheNextInstructionReadsTheOldValue) {
  const std::vector<DelayCase> cases = {
      {"lw", "lw $v0, 0($a0)\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0xAA}, {kA1, 0x11223344}}, {{kV1, 0x11223344}, {kA1, 0x11223344}}},
      {"lb", "lb $v0, 4($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x55}}, {{kV1, 0x55}}},
      {"lbu", "lbu $v0, 7($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x88}}, {{kV1, 0x88}}},
      {"lh", "lh $v0, 6($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x7788}}, {{kV1, 0x7788}}},
      {"lhu", "lhu $v0, 2($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x3344}}, {{kV1, 0x3344}}},
      {"lwl", "lwl $v0, 1($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x223344AA}},
       {{kV1, 0x223344AA}}},
      {"lwr", "lwr $v0, 4($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0xAA}, {kV0, 0x55}}, {{kV1, 0x55}}},
      {"mfc0", "mfc0 $v0, $12\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0xAA}, {kA1, 0x400}}, {{kV1, 0x400}, {kA1, 0x400}}, 0x400},
      // The second of a pair merges with the first's partial word.
      {"lwl then lwr", "lwl $v0, 1($a0)\n lwr $v0, 4($a0)\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0x223344AA}, {kA1, 0x22334455}}, {{kV1, 0x22334455}, {kA1, 0x22334455}}},
      {"lwr then lwl", "lwr $v0, 4($a0)\n lwl $v0, 1($a0)\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0x55}, {kA1, 0x22334455}}, {{kV1, 0x22334455}, {kA1, 0x22334455}}},
      // Any load just before them forwards its value to LWL and LWR.
      {"lw then lwl", "lw $v0, 0($a0)\n lwl $v0, 6($a0)\n nop\n break\n", {{kV0, 0x77883344}},
       {{kV0, 0x77883344}}},
      // MFC0 does not: LWL merges with the register as it was.
      {"mfc0 then lwl", "mfc0 $v0, $12\n lwl $v0, 6($a0)\n nop\n break\n", {{kV0, 0x778800AA}},
       {{kV0, 0x77880400}}, 0x400},
      // The instruction after the second load sees the first's value.
      {"two loads", "lw $v0, 0($a0)\n lw $v0, 4($a0)\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0x11223344}, {kA1, 0x55667788}}, {{kV1, 0x55667788}, {kA1, 0x55667788}}},
      // The slot's own write is the later one and wins.
      {"slot writes it", "lw $v0, 0($a0)\n addiu $v0, $zero, 5\n or $v1, $v0, $zero\n break\n",
       {{kV0, 5}, {kV1, 5}}, {{kV0, 5}, {kV1, 5}}},
      {"into $0", "lw $zero, 0($a0)\n or $v1, $zero, $zero\n break\n", {{kV1, 0}}, {{kV1, 0}}},
      // The next instruction of a load in a branch delay slot is the
      // branch's target.
      {"in a branch delay slot", "b 1f\n lw $v0, 0($a0)\n nop\n 1: or $v1, $v0, $zero\n break\n",
       {{kV1, 0xAA}, {kV0, 0x11223344}}, {{kV1, 0x11223344}}},
      // A base register read in the delay: the old address.
      {"base of the next load", "lw $a0, 8($a0)\n lw $v1, 4($a0)\n nop\n break\n", {{kV1, 0x55667788}},
       {{kV1, 0xF00D}}},
      {"data of the next store", "lw $v0, 0($a0)\n sw $v0, 20($a0)\n lw $v1, 20($a0)\n nop\n break\n",
       {{kV1, 0xAA}}, {{kV1, 0x11223344}}},
      {"branch on it", "lw $v0, 0($a0)\n bne $v0, $zero, 1f\n nop\n addiu $v1, $zero, 1\n 1: break\n",
       {{kV1, 0}}, {{kV1, 0}}},
      {"branch on it, delayed", "lw $v0, 24($a0)\n beq $v0, $zero, 1f\n nop\n addiu $v1, $zero, 1\n 1: break\n",
       {{kV1, 1}}, {{kV1, 0}}},
      // An exception entry between the load and the next instruction ends
      // the delay: back from the handler, the value is there.
      {"interrupt after it", "lw $v0, 0($a0)\n or $v1, $v0, $zero\n break\n", {{kV1, 0x11223344}},
       {{kV1, 0x11223344}}, cop0::kStatusIEc, {1}},
      {"injected fault after it", "lw $v0, 0($a0)\n or $v1, $v0, $zero\n or $a1, $v0, $zero\n break\n",
       {{kV1, 0}, {kA1, 0x11223344}}, {{kV1, 0}, {kA1, 0x11223344}}, 0, {}, {{ExcCode::Sys, 1}}},
      // A load in a delay slot whose branch target is rewritten, after five
      // turns, into an instruction that reads what it loads: translated
      // code must give it back to the interpreter from then on.
      {"branch target rewritten",
       "addiu $t4, $zero, 0x424\n lui $t3, 0x40\n ori $t3, $t3, 0x1821\n addiu $t1, $zero, 0\n"
       "2: addiu $t1, $t1, 1\n addiu $v0, $zero, 7\n j 3f\n lw $v0, 0($a0)\n nop\n"
       "3: addu $v1, $zero, $zero\n addiu $t2, $zero, 5\n bne $t1, $t2, 1f\n nop\n sw $t3, 0($t4)\n"
       "1: addiu $t2, $zero, 10\n bne $t1, $t2, 2b\n nop\n break\n",
       {{kV1, 7}}, {{kV1, 0x11223344}}},
      // The next instruction faults: the handler sees the loaded value.
      {"next faults", "lw $v0, 0($a0)\n lw $v1, 1($v0)\n or $a1, $v0, $zero\n break\n", {{kA1, 0x11223344}},
       {{kA1, 0x11223344}}},
  };
  for (const DelayCase& c : cases) {
    for (bool delay : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (delay ? ", load delay" : ", no load delay"));
      Start start{c.program, {}};
      start.config.load_delay = delay;
      start.config.reset_status = c.status;
      start.config.irq_at = c.irq_at;
      start.config.faults = c.faults;
      const Machine m = run_everywhere(start);
      for (const auto& [reg, value] : delay ? c.delayed : c.plain) {
        EXPECT_EQ(m.reg(reg), value) << "register " << register_name(reg);
      }
      // The handler's first instruction, after an exception entry between
      // a load and the next, reads the loaded value (the handler runs for
      // the exceptions before the break).
      if (m.counters().exceptions_total() > 1) {
        EXPECT_EQ(test::read_word(m, kSeen), m.reg(kV0));
      }
      EXPECT_EQ(m.counters().interrupts(), c.irq_at.size());
    }
  }
}

// Between a load and the next instruction the machine shows the loaded
// value, names the delayed register, and carries the delay in snapshots
// and copies; a debugger's write of the register ends it.
TEST_F(LoadDelay, PendingLoadIsMachineState) {
  Start start{"lw $v0, 0($a0)\n or $v1, $v0, $zero\n break\n", {}};
  start.config.load_delay = true;
  Machine m = make(start, Engine::Interpreter);
  m.step();
  EXPECT_EQ(m.reg(kV0), 0x11223344u);
  EXPECT_EQ(m.delayed_register(), kV0);
  const Machine::Snapshot snapshot = m.snapshot();
  Machine copy = m;

  m.step();
  EXPECT_EQ(m.reg(kV1), 0xAAu);
  EXPECT_EQ(m.delayed_register(), 0u);

  for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
    Machine restored = make(start, engine);
    restored.restore(snapshot);
    restored.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, 1});
    EXPECT_EQ(restored.reg(kV1), 0xAAu) << engine_name(engine);
  }
  copy.step();
  EXPECT_EQ(copy.reg(kV1), 0xAAu);

  Machine written = make(start, Engine::Interpreter);
  written.step();
  written.set_reg(kV0, 99);
  EXPECT_EQ(written.delayed_register(), 0u);
  written.step();
  EXPECT_EQ(written.reg(kV1), 99u);

  // Without the load delay nothing is delayed.
  start.config.load_delay = false;
  Machine plain = make(start, Engine::Interpreter);
  plain.step();
  EXPECT_EQ(plain.delayed_register(), 0u);
}

// Records every hazard; stops the run at the first when asked.
struct HazardLog final : HazardSink {
  std::vector<Hazard> met;
  bool stop = false;
  bool hazard(const Hazard& h) override {
    met.push_back(h);
    return !stop;
  }
};

struct Expected {
  HazardKind kind;
  std::uint32_t offset;        // of the instruction, from kMain
  std::uint32_t earlier;       // of the instruction it meets, from kMain
  std::uint8_t reg = 0;
};

struct HazardCase {
  const char* name;
  std::string program;
  std::vector<Expected> expected;
  std::vector<std::uint64_t> irq_at = {};
};

class Hazards : public AsmTest {};

TEST_F(Hazards, EachKindIsFoundWhereItIsAndNowhereElse) {
  using enum HazardKind;
  const std::vector<HazardCase> cases = {
      {"load, rs", "lw $v0, 0($a0)\n addu $v1, $v0, $zero\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"load, rt", "lw $v0, 0($a0)\n addu $v1, $zero, $v0\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"load, store data", "lw $v0, 0($a0)\n sw $v0, 20($a0)\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"load, branch", "lbu $v0, 0($a0)\n beq $v0, $zero, 1f\n nop\n 1: break\n", {{LoadDelay, 4, 0, kV0}}},
      {"load, shift", "lh $v0, 0($a0)\n sll $v1, $v0, 2\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"mfc0", "mfc0 $v0, $12\n or $v1, $v0, $zero\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"mfc0, mtc0", "mfc0 $v0, $12\n mtc0 $v0, $14\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"mfc0 then lwl", "mfc0 $v0, $12\n lwl $v0, 1($a0)\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"load then lwl through it", "lw $v0, 8($a0)\n lwl $v0, 0($v0)\n break\n", {{LoadDelay, 4, 0, kV0}}},
      {"in a branch delay slot", "b 1f\n lw $v0, 0($a0)\n nop\n 1: or $v1, $v0, $zero\n break\n",
       {{LoadDelay, 12, 4, kV0}}},
      {"one apart", "lw $v0, 0($a0)\n nop\n or $v1, $v0, $zero\n break\n", {}},
      {"lwl, lwr pair", "lwl $v0, 1($a0)\n lwr $v0, 4($a0)\n nop\n break\n", {}},
      {"lw then lwl", "lw $v0, 0($a0)\n lwl $v0, 5($a0)\n nop\n break\n", {}},
      {"load into $0", "lw $zero, 0($a0)\n or $v1, $zero, $zero\n break\n", {}},
      {"write only", "lw $v0, 0($a0)\n addiu $v0, $zero, 1\n break\n", {}},
      {"interrupt between", "lw $v0, 0($a0)\n or $v1, $v0, $zero\n break\n", {}, {1}},

      {"mfhi, mult", "mfhi $v0\n mult $a0, $a1\n break\n", {{HiLo, 4, 0, 0}}},
      {"mfhi, -, mthi", "mfhi $v0\n nop\n mthi $a0\n break\n", {{HiLo, 8, 0, 0}}},
      {"mflo, divu", "mflo $v0\n divu $zero, $a0, $a1\n break\n", {{HiLo, 4, 0, 1}}},
      {"mflo, -, mtlo", "mflo $v0\n nop\n mtlo $a0\n break\n", {{HiLo, 8, 0, 1}}},
      {"mfhi, three on", "mfhi $v0\n nop\n nop\n mthi $a0\n break\n", {}},
      {"mflo, mthi", "mflo $v0\n mthi $a0\n break\n", {}},
      {"mfhi, interrupt, mult", "mfhi $v0\n mult $a0, $a1\n break\n", {}, {1}},

      {"branch in a taken branch's slot", "beq $zero, $zero, 1f\n b 2f\n nop\n 1: nop\n 2: break\n",
       {{BranchInDelaySlot, 4, 0}}},
      {"jump in a branch's slot, not taken", "bne $zero, $zero, 1f\n j 1f\n nop\n 1: break\n",
       {{BranchInDelaySlot, 4, 0}}},
      {"jr in a jal's slot", "jal 1f\n jr $a2\n nop\n 1: nop\n break\n", {{BranchInDelaySlot, 4, 0}}},

      {"jalr rd = rs", ".word 0x00c03009\n nop\n nop\n 1: break\n", {{JalrLinkTarget, 0, 0}}},
      {"jalr rd != rs", "jalr $a2\n nop\n nop\n break\n", {}},
      {"bgezal ra", ".word 0x07f10002\n nop\n nop\n 1: break\n", {{LinkTestsRa, 0, 0}}},
      {"bltzal ra", ".word 0x07f00002\n nop\n nop\n 1: break\n", {{LinkTestsRa, 0, 0}}},
      {"bgezal a0", "bgezal $a0, 1f\n nop\n nop\n 1: break\n", {}},
  };
  for (const HazardCase& c : cases) {
    for (bool delay : {false, true}) {
      for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
        SCOPED_TRACE(std::string(c.name) + (delay ? ", load delay, " : ", ") + std::string(engine_name(engine)));
        Start start{c.program, {}};
        start.config.load_delay = delay;
        start.config.irq_at = c.irq_at;
        start.config.reset_status = c.irq_at.empty() ? 0 : cop0::kStatusIEc;
        Machine m = make(start, engine);
        m.set_reg(kA1, 3);
        m.set_reg(kA2, kMain + 12);
        m.set_reg(kRa, 0);
        HazardLog log;
        m.set_hazard_sink(&log);
        m.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, 40});
        EXPECT_EQ(breaks(m), 1u);
        ASSERT_EQ(log.met.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
          const Hazard& h = log.met[i];
          const Expected& e = c.expected[i];
          EXPECT_EQ(h.kind, e.kind);
          EXPECT_EQ(h.pc, kMain + e.offset);
          EXPECT_EQ(h.earlier_pc, kMain + e.earlier);
          EXPECT_EQ(h.reg, e.reg);
          std::uint8_t bytes[4];
          ASSERT_TRUE(m.read_memory(h.pc, bytes));
          EXPECT_EQ(h.word, load_be32(bytes));
        }
      }
    }
  }
}

// The sink that asks to stop stops run() before the instruction, at its
// pc and count, on either engine; the next run performs it without a second
// report. step() reports and goes on.
TEST_F(Hazards, ASinkStopsTheRunBeforeTheInstruction) {
  const Start start{"lw $v0, 0($a0)\n or $v1, $v0, $zero\n mfhi $a1\n mthi $a0\n break\n", {}};
  for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
    SCOPED_TRACE(std::string(engine_name(engine)));
    Machine m = make(start, engine);
    HazardLog log;
    log.stop = true;
    m.set_hazard_sink(&log);
    EXPECT_EQ(m.run(), StopReason::Hazard);
    EXPECT_EQ(m.pc(), kMain + 4);
    EXPECT_EQ(m.counters().instructions, 1u);
    ASSERT_EQ(log.met.size(), 1u);
    EXPECT_EQ(log.met[0].count, 2u);
    EXPECT_EQ(m.run(), StopReason::Hazard);
    EXPECT_EQ(m.pc(), kMain + 12);
    EXPECT_EQ(log.met.size(), 2u);
    EXPECT_EQ(log.met[1].kind, HazardKind::HiLo);
    EXPECT_EQ(m.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, 2}), StopReason::EventLimit);
    EXPECT_EQ(breaks(m), 1u);
    EXPECT_EQ(log.met.size(), 2u);
  }
  Machine stepped = make(start, Engine::Interpreter);
  HazardLog log;
  log.stop = true;
  stepped.set_hazard_sink(&log);
  for (int i = 0; i < 5; ++i) stepped.step();
  EXPECT_EQ(breaks(stepped), 1u);
  EXPECT_EQ(log.met.size(), 2u);
}

// Under an observer (a trace) the same hazards, and the same stop.
TEST_F(Hazards, ObservedRunsFindTheSame) {
  struct Count final : Observer {
    int events = 0;
    void on_event(const Event&) override { ++events; }
  };
  const Start start{"lw $v0, 0($a0)\n or $v1, $v0, $zero\n break\n", {}};
  Machine m = make(start, Engine::Jit);
  HazardLog log;
  log.stop = true;
  m.set_hazard_sink(&log);
  Count count;
  EXPECT_EQ(m.run(RunLimits{}, &count), StopReason::Hazard);
  EXPECT_EQ(count.events, 1);
  EXPECT_EQ(m.pc(), kMain + 4);
  ASSERT_EQ(log.met.size(), 1u);
}

// The report line names the count, the pc with its label, the instruction,
// the kind and what it meets.
TEST(HazardLine, NamesEverything) {
  Hazard h;
  h.kind = HazardKind::LoadDelay;
  h.count = 68;
  h.pc = 0x124;
  h.word = 0x00441021;  // addu v0,v0,a0
  h.earlier_pc = 0x120;
  h.earlier_word = 0x90820000;  // lbu v0,0(a0)
  h.reg = kV0;
  TraceContext context;
  context.label = [](std::uint32_t a) { return a == 0x120 ? std::string("main+0x20") : std::string("main+0x24"); };
  EXPECT_EQ(format_hazard_line(h, context),
            "count 68 pc 00000124 <main+0x24> addu v0,v0,a0: load-delay (reads v0 in the load delay slot of lbu "
            "v0,0(a0) at 00000120 <main+0x20>)");
  for (HazardKind kind : kHazardKinds) EXPECT_NE(hazard_name(kind), "?");
}

}  // namespace
}  // namespace thrice
