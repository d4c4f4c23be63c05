// Branches, jumps and their delay slots: which instructions run, in which
// order, what the linking forms write, and what happens when the
// delay-slot instruction faults or is pre-empted by an interrupt.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/twin.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kMain = 0x400;
constexpr unsigned kV0 = 2, kA0 = 4, kA1 = 5, kA2 = 6, kS0 = 16, kRa = 31;

// Steps until an exception event of `kind` (or `limit` events) and returns
// the events up to and including it.
std::vector<Event> step_until(Machine& m, ExcCode kind, int limit = 100) {
  std::vector<Event> events;
  for (int i = 0; i < limit; ++i) {
    events.push_back(m.step());
    if (events.back().kind == Event::Kind::Exception && events.back().exc == kind) break;
  }
  return events;
}

std::vector<std::uint32_t> retired_pcs(const std::vector<Event>& events) {
  std::vector<std::uint32_t> pcs;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::Retired) pcs.push_back(e.pc);
  }
  return pcs;
}

// Each branch sits at kMain with the label 1f three instructions on:
//   kMain+0  branch            kMain+8   addiu $v0, 10   (fall-through)
//   kMain+4  addiu $v0, 1      kMain+12  1: addiu $v0, 100; break
struct BranchCase {
  std::string branch;
  std::uint32_t a, b;  // $a0, $a1
  bool taken;
  int link = -1;       // the register that receives kMain + 8, if any
};

class Branches : public AsmTest {};

TEST_F(Branches, DelaySlotRunsTakenOrNot) {
  const std::vector<BranchCase> cases = {
      {"beq $a0, $a1, 1f", 3, 3, true},
      {"beq $a0, $a1, 1f", 3, 4, false},
      {"bne $a0, $a1, 1f", 3, 4, true},
      {"bne $a0, $a1, 1f", 3, 3, false},
      {"blez $a0, 1f", 0, 0, true},
      {"blez $a0, 1f", 0x80000000, 0, true},
      {"blez $a0, 1f", 1, 0, false},
      {"bgtz $a0, 1f", 1, 0, true},
      {"bgtz $a0, 1f", 0, 0, false},
      {"bgtz $a0, 1f", 0xFFFFFFFF, 0, false},
      {"bltz $a0, 1f", 0xFFFFFFFF, 0, true},
      {"bltz $a0, 1f", 0, 0, false},
      {"bgez $a0, 1f", 0, 0, true},
      {"bgez $a0, 1f", 0x80000000, 0, false},
      // The linking branches write $ra whether or not they are taken.
      {"bltzal $a0, 1f", 0xFFFFFFFF, 0, true, kRa},
      {"bltzal $a0, 1f", 1, 0, false, kRa},
      {"bgezal $a0, 1f", 0, 0, true, kRa},
      {"bgezal $a0, 1f", 0xFFFFFFFF, 0, false, kRa},
      {"j 1f", 0, 0, true},
      {"jal 1f", 0, 0, true, kRa},
      {"jr $a2", 0, 0, true},
      {"jalr $a2", 0, 0, true, kRa},
      {"jalr $a1, $a2", 0, 0, true, kA1},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.branch + " a=" + std::to_string(c.a));
    Machine m;
    test::load_program(m,
                       c.branch + "\n"
                       "addiu $v0, $v0, 1\n"
                       "addiu $v0, $v0, 10\n"
                       "1: addiu $v0, $v0, 100\n"
                       "break\n",
                       kMain);
    m.set_pc(kMain);
    m.set_reg(kA0, c.a);
    m.set_reg(kA1, c.b);
    m.set_reg(kA2, kMain + 12);
    m.set_reg(kRa, 0xFFFFFFFF);
    const test::TranslatorTwin twin(m);
    EXPECT_FALSE(m.in_delay_slot());
    m.step();
    // The flag is latched after every branch, taken or not.
    EXPECT_TRUE(m.in_delay_slot());
    m.step();
    EXPECT_FALSE(m.in_delay_slot());
    const std::vector<Event> rest = step_until(m, ExcCode::Bp);
    const std::vector<std::uint32_t> expected_rest =
        c.taken ? std::vector<std::uint32_t>{kMain + 12} : std::vector<std::uint32_t>{kMain + 8, kMain + 12};
    EXPECT_EQ(retired_pcs(rest), expected_rest);
    EXPECT_EQ(m.reg(kV0), c.taken ? 101u : 111u);
    if (c.link >= 0) {
      EXPECT_EQ(m.reg(static_cast<unsigned>(c.link)), kMain + 8);
    }
    if (c.link != static_cast<int>(kRa)) {
      EXPECT_EQ(m.reg(kRa), 0xFFFFFFFFu);
    }
    EXPECT_EQ(rest.back().pc, kMain + 16);
    twin.expect_same(m);
  }
}

// A jump right after a taken branch's delay slot, a branch as a jump's
// target, and a jump right after a not-taken branch's delay slot.
TEST_F(Branches, JumpsNextToDelaySlots) {
  Machine m;
  test::load_program(m,
                     "    beq $zero, $zero, 1f\n"  // 0x00 taken
                     "    addiu $v0, $v0, 1\n"     // 0x04 slot
                     "    addiu $v0, $v0, 0x40\n"  // 0x08 skipped
                     "1:  j 2f\n"                  // 0x0c
                     "    addiu $v0, $v0, 2\n"     // 0x10 slot
                     "    addiu $v0, $v0, 0x80\n"  // 0x14 skipped
                     "2:  bne $zero, $zero, 3f\n"  // 0x18 not taken
                     "    addiu $v0, $v0, 4\n"     // 0x1c slot
                     "    jal 4f\n"                // 0x20
                     "    addiu $v0, $v0, 8\n"     // 0x24 slot
                     "3:  addiu $v0, $v0, 0x100\n" // 0x28 skipped
                     "4:  break\n",                // 0x2c
                     kMain);
  m.set_pc(kMain);
  const test::TranslatorTwin twin(m);
  const std::vector<Event> events = step_until(m, ExcCode::Bp);
  twin.expect_same(m);
  const std::vector<std::uint32_t> expected = {kMain + 0x00, kMain + 0x04, kMain + 0x0c, kMain + 0x10,
                                               kMain + 0x18, kMain + 0x1c, kMain + 0x20, kMain + 0x24};
  EXPECT_EQ(retired_pcs(events), expected);
  EXPECT_EQ(m.reg(kV0), 15u);
  EXPECT_EQ(m.reg(kRa), kMain + 0x28);
  EXPECT_EQ(events.back().pc, kMain + 0x2c);
  EXPECT_EQ(events.back().cause & cop0::kCauseBD, 0u);
}

// A branch whose delay-slot instruction is the victim of an exception, made
// either by the instruction itself faulting once or by an interrupt raised
// once the branch has retired. The handler runs `repair` (for a fault, it
// mends the operand) and returns to EPC, which names the branch.
enum class Victim { kFault, kInterrupt };

struct SlotVictimCase {
  Victim victim;       // what makes the delay-slot instruction the victim
  std::string branch;  // `1f` is the target; $a0 decides, or $a2 for jr
  std::uint32_t a0;
  bool taken;
  std::string slot;    // for a fault, it faults the first time
  std::string repair;  // run by the handler; empty for none
  ExcCode exc;
  std::optional<std::uint32_t> badvaddr;  // unset: BadVAddr keeps its value
};

class DelaySlotVictims : public AsmTest {};

TEST_F(DelaySlotVictims, ExceptionNamesTheBranchAndResumeRerunsIt) {
  constexpr auto kFault = Victim::kFault;
  constexpr auto kInterrupt = Victim::kInterrupt;
  const std::string kCount = "addiu $v0, $v0, 1";
  const std::vector<SlotVictimCase> cases = {
      {kFault, "bne $a0, $zero, 1f", 1, true, "add $v0, $a2, $a1", "or $a1, $zero, $zero", ExcCode::Ov, {}},
      {kFault, "bne $a0, $zero, 1f", 0, false, "add $v0, $a2, $a1", "or $a1, $zero, $zero", ExcCode::Ov, {}},
      {kFault, "bltzal $a0, 1f", 0xFFFFFFFF, true, "lw $v0, 1($a3)", "addiu $a3, $a3, -1", ExcCode::AdEL, 0x2001},
      {kFault, "bgezal $a0, 1f", 0xFFFFFFFF, false, "sw $v0, 2($a3)", "addiu $a3, $a3, -2", ExcCode::AdES, 0x2002},
      {kFault, "jal 1f", 0, true, "lw $v0, 0($a3)", "lui $a3, 0", ExcCode::DBE, {}},
      {kInterrupt, "bne $a0, $zero, 1f", 1, true, kCount, "", ExcCode::Int, {}},
      {kInterrupt, "bne $a0, $zero, 1f", 0, false, kCount, "", ExcCode::Int, {}},
      {kInterrupt, "bltzal $a0, 1f", 0, false, kCount, "", ExcCode::Int, {}},
      {kInterrupt, "bgezal $a0, 1f", 0, true, kCount, "", ExcCode::Int, {}},
      {kInterrupt, "jal 1f", 0, true, kCount, "", ExcCode::Int, {}},
      {kInterrupt, "jr $a2", 0, true, kCount, "", ExcCode::Int, {}},
  };
  constexpr std::uint32_t kBadVAddrBefore = 0x0BAD0BAD;
  for (const SlotVictimCase& c : cases) {
    SCOPED_TRACE(c.branch + " a0=" + std::to_string(c.a0) + " / " + c.slot);
    const bool interrupt = c.victim == Victim::kInterrupt;
    MachineConfig config;
    if (interrupt) {
      config.reset_status = cop0::kStatusIEc;
      config.irq_at = {1};  // made once the branch has retired
    }
    Machine m(config);
    test::load_program(m,
                       ".org 0x3c\n"
                       "  mfc0 $k0, $14\n"
                       "  addiu $s0, $s0, 1\n" +
                           c.repair +
                           "\n"
                           "  jr $k0\n"
                           "  rfe\n"
                           ".org 0x400\n" +
                           c.branch + "\n" + c.slot +
                           "\n"
                           "  ori $v1, $zero, 0x11\n"
                           "1: ori $t0, $zero, 0x22\n"
                           "  break\n",
                       0);
    m.set_pc(kMain);
    m.set_reg(kA0, c.a0);
    if (interrupt) {
      m.set_reg(kA2, kMain + 12);
    } else {
      m.set_reg(kA1, 1);
      m.set_reg(kA2, 0x7FFFFFFF);
      m.set_reg(7, c.exc == ExcCode::DBE ? 0x00100000 : 0x00002000);
    }
    m.set_cop0(cop0::kBadVAddr, kBadVAddrBefore);
    const test::TranslatorTwin twin(m);

    std::vector<Event> events = step_until(m, c.exc);
    ASSERT_EQ(events.size(), 2u);
    const Event& taken = events.back();
    EXPECT_EQ(taken.pc, kMain + 4);
    EXPECT_EQ(taken.epc, kMain);
    EXPECT_NE(taken.cause & cop0::kCauseBD, 0u);
    EXPECT_EQ(m.cop0(cop0::kEpc), kMain);
    EXPECT_NE(m.cop0(cop0::kCause) & cop0::kCauseBD, 0u);
    EXPECT_EQ((m.cop0(cop0::kCause) & cop0::kCauseExcCode) >> cop0::kCauseExcShift, static_cast<unsigned>(c.exc));
    EXPECT_EQ(m.cop0(cop0::kBadVAddr), c.badvaddr.value_or(kBadVAddrBefore));
    EXPECT_EQ(m.pc(), board::kExceptionVector);
    if (interrupt) {
      EXPECT_EQ(taken.count, 1u);
      EXPECT_FALSE(m.interrupt_pending());
    }

    events = step_until(m, ExcCode::Bp);
    // The handler: mfc0, addiu, the repair if any, jr, rfe.
    std::vector<std::uint32_t> expected = {0x3C, 0x40, 0x44, 0x48};
    if (!c.repair.empty()) expected.push_back(0x4C);
    expected.insert(expected.end(), {kMain, kMain + 4});
    if (!c.taken) expected.push_back(kMain + 8);
    expected.push_back(kMain + 12);
    EXPECT_EQ(retired_pcs(events), expected);
    // The exception was taken once.
    EXPECT_EQ(m.reg(kS0), 1u);
    EXPECT_EQ(m.reg(8), 0x22u);
    EXPECT_EQ(m.reg(3), c.taken ? 0u : 0x11u);
    EXPECT_EQ(events.back().cause & cop0::kCauseBD, 0u);
    if (interrupt) {
      // The delay-slot instruction ran once, the interrupt was taken once.
      EXPECT_EQ(m.reg(kV0), 1u);
      EXPECT_EQ(m.counters().interrupts(), 1u);
    }
    if (c.branch.find("al") != std::string::npos) {
      EXPECT_EQ(m.reg(kRa), kMain + 8);
    }
    twin.expect_same(m);
  }
}

}  // namespace
}  // namespace thrice
