// Instruction semantics, one instruction at a time: operands go into
// registers (and memory), the instruction assembled by the cross assembler
// runs for one step, and registers, HI/LO and memory are compared.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/twin.h"
#include "thrice/bytes.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using test::AsmTest;

// Runs MIPS instructions on a Machine and checks the result against tables of expected values. In
// the table-driven tests, run_cases assembles the rows' text, gives each row its own machine, lets
// the test's prepare callback load operands, and steps once. The cases, machines and events then
// share one index, which the checking loops rely on. Where a TranslatorTwin is used, it is built
// between setup and step and compared with the machine afterwards. Tests that need several
// instructions, or a reset, drive a Machine directly.
constexpr std::uint32_t kCode = 0x1000;
// Data sits well away from the code word at kCode, so stores at kData, and the fence bytes
// starting at kData - 4, cannot overwrite the instruction under test.
constexpr std::uint32_t kData = 0x2000;
// No row expects this value as a computed result in $v0. An instruction that fails to write $v0
// therefore shows up, and so does one that writes it when it should not.
constexpr std::uint32_t kSentinel = 0xDEADBEEF;
// Register numbers behind the names used in the assembly strings. They have to match, because the
// tests set and read registers by number while the instructions name them.
constexpr unsigned kV0 = 2, kA0 = 4, kA1 = 5;

// Operands in $a0 and $a1, result in $v0.
struct RegCase {
  std::string insn;
  // b goes into $a1 for every row. Rows with an immediate operand or a fixed shift amount do not
  // read $a1 and leave b at 0.
  std::uint32_t a, b;
  std::uint32_t expected;
};

// Runs each case's instruction once on a fresh machine whose $v0 holds a
// sentinel, and returns the machines for the caller to inspect.
template <typename Case, typename Prepare>
std::vector<Machine> run_cases(const std::vector<Case>& cases, Prepare prepare, std::vector<Event>& events) {
  // All rows are assembled in one call and words[i] is taken as the code of cases[i]. Each insn
  // must therefore assemble to exactly one word; a macro that expands to two would shift every row
  // after it.
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.insn);
  const std::vector<std::uint32_t> words = test::assemble_words(lines);
  std::vector<Machine> machines;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].insn);
    // The reference is good only for this iteration, since the next emplace_back may reallocate
    // the vector. The twin is local to the loop body as well, so it is gone before that happens.
    Machine& m = machines.emplace_back();
    test::write_words(m, kCode, {words[i]});
    m.set_pc(kCode);
    // Set before prepare runs, so a test that needs its own starting value in $v0, as the loads
    // do, can replace the sentinel.
    m.set_reg(kV0, kSentinel);
    prepare(m, cases[i]);
    // The order matters here: the twin has to be built from the complete starting state, after
    // prepare and before step, and is compared only once the step is done.
    const test::TranslatorTwin twin(m);
    events.push_back(m.step());
    twin.expect_same(m);
  }
  return machines;
}

// Checks rows whose instruction retires normally and falls through to the next word. Rows that
// trap or branch do not fit, because the kind, the pc and the instruction count are the same fixed
// expectations for all rows.
void check_registers(const std::vector<RegCase>& cases) {
  std::vector<Event> events;
  std::vector<Machine> machines = run_cases(
      cases,
      [](Machine& m, const RegCase& c) {
        m.set_reg(kA0, c.a);
        m.set_reg(kA1, c.b);
      },
      events);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The operands are part of the trace because many rows share the same instruction text. They
    // print in decimal, so 0x80000000 appears as 2147483648.
    SCOPED_TRACE(cases[i].insn + " a=" + std::to_string(cases[i].a) + " b=" + std::to_string(cases[i].b));
    EXPECT_EQ(events[i].kind, Event::Kind::Retired);
    EXPECT_EQ(machines[i].reg(kV0), cases[i].expected);
    // No row names $a0 as its destination, so a changed $a0 means the instruction wrote a register
    // it should only read.
    EXPECT_EQ(machines[i].reg(kA0), cases[i].a);
    EXPECT_EQ(machines[i].pc(), kCode + 4);
    EXPECT_EQ(machines[i].counters().instructions, 1u);
  }
}

class Semantics : public AsmTest {};

// The trapping forms add, addi and sub stay just inside the signed range, as in 0x7FFFFFFE + 1 =
// 0x7FFFFFFF, because check_registers expects each row to retire. The unsigned forms may wrap:
// 0xFFFFFFFF + 2 gives 1.
TEST_F(Semantics, ArithmeticAndLogic) {
  check_registers({
      {"addu $v0, $a0, $a1", 0xFFFFFFFF, 2, 1},
      {"addu $v0, $a0, $a1", 0x7FFFFFFF, 1, 0x80000000},
      {"add $v0, $a0, $a1", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
      {"add $v0, $a0, $a1", 0x7FFFFFFE, 1, 0x7FFFFFFF},
      {"add $v0, $a0, $a1", 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF},
      {"sub $v0, $a0, $a1", 0x80000001, 1, 0x80000000},
      {"sub $v0, $a0, $a1", 0, 0x7FFFFFFF, 0x80000001},
      {"subu $v0, $a0, $a1", 0, 1, 0xFFFFFFFF},
      {"subu $v0, $a0, $a1", 0x80000000, 1, 0x7FFFFFFF},
      {"addi $v0, $a0, -1", 0, 0, 0xFFFFFFFF},
      {"addi $v0, $a0, 0x7fff", 0x7FFF0000, 0, 0x7FFF7FFF},
      {"addiu $v0, $a0, -32768", 0x80000000, 0, 0x7FFF8000},
      {"addiu $v0, $a0, 1", 0x7FFFFFFF, 0, 0x80000000},
      {"and $v0, $a0, $a1", 0xF0F0FFFF, 0x0FF0F00F, 0x00F0F00F},
      {"or $v0, $a0, $a1", 0xF0000000, 0x0000000F, 0xF000000F},
      {"xor $v0, $a0, $a1", 0xFFFF0000, 0xFF00FF00, 0x00FFFF00},
      {"nor $v0, $a0, $a1", 0xF0000000, 0x0000000F, 0x0FFFFFF0},
      // The logical immediates are zero-extended.
      {"andi $v0, $a0, 0xffff", 0xFFFFFFFF, 0, 0x0000FFFF},
      {"ori $v0, $a0, 0x8000", 0, 0, 0x00008000},
      {"ori $v0, $a0, 0xffff", 0x12340000, 0, 0x1234FFFF},
      {"xori $v0, $a0, 0x8001", 0xFFFFFFFF, 0, 0xFFFF7FFE},
      {"lui $v0, 0x8000", 0, 0, 0x80000000},
      {"lui $v0, 0xffff", 0, 0, 0xFFFF0000},
      {"lui $v0, 0", 0, 0, 0},
  });
}

// The same operands run through both comparisons to tell them apart: 0xFFFFFFFF is -1 for slt, so
// less than 1, but the largest value for sltu, so not less.
TEST_F(Semantics, SetOnLessThanSignedness) {
  check_registers({
      {"slt $v0, $a0, $a1", 0xFFFFFFFF, 1, 1},
      {"slt $v0, $a0, $a1", 1, 0xFFFFFFFF, 0},
      {"slt $v0, $a0, $a1", 0x80000000, 0x7FFFFFFF, 1},
      {"slt $v0, $a0, $a1", 5, 5, 0},
      {"sltu $v0, $a0, $a1", 0xFFFFFFFF, 1, 0},
      {"sltu $v0, $a0, $a1", 1, 0xFFFFFFFF, 1},
      {"sltu $v0, $a0, $a1", 5, 5, 0},
      {"slti $v0, $a0, -1", 0xFFFFFFFE, 0, 1},
      {"slti $v0, $a0, -1", 0xFFFFFFFF, 0, 0},
      {"slti $v0, $a0, 1", 0x80000000, 0, 1},
      {"slti $v0, $a0, -32768", 0x7FFFFFFF, 0, 0},
      // SLTIU sign-extends its immediate, then compares unsigned.
      {"sltiu $v0, $a0, -1", 0xFFFFFFFE, 0, 1},
      {"sltiu $v0, $a0, -1", 0xFFFFFFFF, 0, 0},
      {"sltiu $v0, $a0, 0x7fff", 0x80000000, 0, 0},
      {"sltiu $v0, $a0, 1", 0, 0, 1},
  });
}

// Amounts above 31 show the masking: 32 & 31 = 0 leaves the value alone, 0xFFFFFFE1 & 31 = 1 turns
// 1 into 2, and 63 & 31 = 31 fills the word with the sign bit.
TEST_F(Semantics, Shifts) {
  check_registers({
      {"sll $v0, $a0, 0", 0x80000001, 0, 0x80000001},
      {"sll $v0, $a0, 31", 0x00000003, 0, 0x80000000},
      {"srl $v0, $a0, 0", 0x80000001, 0, 0x80000001},
      {"srl $v0, $a0, 31", 0x80000000, 0, 1},
      {"sra $v0, $a0, 0", 0x80000001, 0, 0x80000001},
      {"sra $v0, $a0, 31", 0x80000000, 0, 0xFFFFFFFF},
      {"sra $v0, $a0, 4", 0x7FFFFFF0, 0, 0x07FFFFFF},
      // The variable shifts take the amount from the low five bits of rs.
      {"sllv $v0, $a0, $a1", 0x00000001, 31, 0x80000000},
      {"sllv $v0, $a0, $a1", 0x00000001, 32, 0x00000001},
      {"sllv $v0, $a0, $a1", 0x00000001, 0xFFFFFFE1, 0x00000002},
      {"srlv $v0, $a0, $a1", 0x80000000, 31, 1},
      {"srlv $v0, $a0, $a1", 0x80000000, 0, 0x80000000},
      {"srav $v0, $a0, $a1", 0x80000000, 31, 0xFFFFFFFF},
      {"srav $v0, $a0, $a1", 0x80000000, 63, 0xFFFFFFFF},
      {"srav $v0, $a0, $a1", 0x40000000, 30, 1},
  });
}

// Each instruction would produce a non-zero result, so a zero in $0 cannot come from the
// computation itself. For example, addu gives 0x2000 + 3 = 0x2003, sllv gives 0x2000 << 3 =
// 0x10000, and lw reads 0x12345678.
TEST_F(Semantics, WritesToZeroAreDiscarded) {
  const std::vector<std::string> lines = {
      "addu $zero, $a0, $a1", "lui $zero, 0x1234", "lw $zero, 0($a0)", "sllv $zero, $a0, $a1",
      "mfhi $zero",           "jalr $zero, $a0",
  };
  const std::vector<std::uint32_t> words = test::assemble_words(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    Machine m;
    test::write_words(m, kCode, {words[i]});
    test::write_words(m, kData, {0x12345678});
    m.set_pc(kCode);
    m.set_reg(kA0, kData);
    m.set_reg(kA1, 3);
    m.set_hi(0x55555555);
    m.set_reg(0, 0xFFFFFFFF);  // ignored as well
    const test::TranslatorTwin twin(m);
    const Event e = m.step();
    twin.expect_same(m);
    EXPECT_EQ(e.kind, Event::Kind::Retired);
    EXPECT_EQ(m.reg(0), 0u);
    // The event must not name $0 as a destination either, so that whoever reads events sees no
    // register write.
    EXPECT_EQ(e.dest, Dest::None);
  }
}

// ADD, ADDI and SUB trap on signed overflow and leave $v0 as it was; the
// faulting instruction does not retire.
TEST_F(Semantics, OverflowRaisesOvAndLeavesDestination) {
  struct OvCase {
    std::string insn;
    std::uint32_t a, b;
  };
  // Each exact result lies outside the signed 32-bit range. 0x80007FFF is the minimum plus 32767,
  // so adding -32768 lands one below the minimum; 0 - 0x80000000 would be 2^31, one above the
  // maximum.
  const std::vector<OvCase> cases = {
      {"add $v0, $a0, $a1", 0x7FFFFFFF, 1},
      {"add $v0, $a0, $a1", 0x80000000, 0xFFFFFFFF},
      {"add $v0, $a0, $a1", 0x40000000, 0x40000000},
      {"addi $v0, $a0, 1", 0x7FFFFFFF, 0},
      {"addi $v0, $a0, -1", 0x80000000, 0},
      {"addi $v0, $a0, -32768", 0x80007FFF, 0},
      {"sub $v0, $a0, $a1", 0x80000000, 1},
      {"sub $v0, $a0, $a1", 0x7FFFFFFF, 0xFFFFFFFF},
      {"sub $v0, $a0, $a1", 0, 0x80000000},
  };
  std::vector<Event> events;
  std::vector<Machine> machines = run_cases(
      cases,
      [](Machine& m, const OvCase& c) {
        m.set_reg(kA0, c.a);
        m.set_reg(kA1, c.b);
      },
      events);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].insn);
    const Machine& m = machines[i];
    EXPECT_EQ(events[i].kind, Event::Kind::Exception);
    EXPECT_EQ(events[i].exc, ExcCode::Ov);
    EXPECT_EQ(m.reg(kV0), kSentinel);
    // EPC holds the address of the faulting instruction itself, and the pc is already at the
    // vector: the same step both detects the overflow and enters the exception.
    EXPECT_EQ(m.cop0(cop0::kEpc), kCode);
    EXPECT_EQ(m.pc(), board::kExceptionVector);
    EXPECT_EQ(m.counters().instructions, 0u);
    EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(ExcCode::Ov)], 1u);
  }
}

struct HiLoCase {
  std::string insn;
  std::uint32_t a, b;
  // Expected HI and LO afterwards. For a multiplication they are the upper and lower halves of the
  // 64-bit product; for a division HI is the remainder and LO the quotient.
  std::uint32_t hi, lo;
};

TEST_F(Semantics, MultiplyAndDivide) {
  // The fourth row worked out: (2^31 - 1) * -2^31 = -2^62 + 2^31, which is 0xC0000000 in HI and
  // 0x80000000 in LO. The $zero operand of div and divu asks the assembler for the bare
  // instruction instead of a macro with added checks.
  const std::vector<HiLoCase> cases = {
      {"mult $a0, $a1", 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},                   // -1 * -1
      {"mult $a0, $a1", 0xFFFFFFFF, 2, 0xFFFFFFFF, 0xFFFFFFFE},          // -1 * 2
      {"mult $a0, $a1", 0x80000000, 0x80000000, 0x40000000, 0},          // INT_MIN squared
      {"mult $a0, $a1", 0x7FFFFFFF, 0x80000000, 0xC0000000, 0x80000000},
      {"mult $a0, $a1", 0x00010000, 0x00010000, 1, 0},
      {"multu $a0, $a1", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 1},
      {"multu $a0, $a1", 0xFFFFFFFF, 2, 1, 0xFFFFFFFE},
      {"multu $a0, $a1", 0x80000000, 0x80000000, 0x40000000, 0},
      {"div $zero, $a0, $a1", 7, 2, 1, 3},
      {"div $zero, $a0, $a1", 0xFFFFFFF9, 2, 0xFFFFFFFF, 0xFFFFFFFD},  // -7 / 2: truncates, remainder -1
      {"div $zero, $a0, $a1", 7, 0xFFFFFFFE, 1, 0xFFFFFFFD},           // 7 / -2
      {"div $zero, $a0, $a1", 0x80000000, 0xFFFFFFFF, 0, 0x80000000},  // INT_MIN / -1
      // Division by zero does not trap: HI = dividend, LO by its sign.
      {"div $zero, $a0, $a1", 5, 0, 5, 0xFFFFFFFF},
      {"div $zero, $a0, $a1", 0, 0, 0, 0xFFFFFFFF},
      {"div $zero, $a0, $a1", 0xFFFFFFFB, 0, 0xFFFFFFFB, 1},
      {"div $zero, $a0, $a1", 0x80000000, 0, 0x80000000, 1},
      {"divu $zero, $a0, $a1", 0xFFFFFFF9, 2, 1, 0x7FFFFFFC},
      {"divu $zero, $a0, $a1", 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
      {"divu $zero, $a0, $a1", 5, 0, 5, 0xFFFFFFFF},
      {"divu $zero, $a0, $a1", 0xFFFFFFFB, 0, 0xFFFFFFFB, 0xFFFFFFFF},
      {"mthi $a0", 0x12345678, 0, 0x12345678, 0x0BADF00D},
      {"mtlo $a0", 0x12345678, 0, 0x0BADF00D, 0x12345678},
  };
  std::vector<Event> events;
  std::vector<Machine> machines = run_cases(
      cases,
      [](Machine& m, const HiLoCase& c) {
        m.set_reg(kA0, c.a);
        m.set_reg(kA1, c.b);
        // HI and LO start with a value that no multiply or divide row expects, so a missing write
        // is noticed. The mthi and mtlo rows expect it to survive in the register they do not
        // name.
        m.set_hi(0x0BADF00D);
        m.set_lo(0x0BADF00D);
      },
      events);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].insn + " a=" + std::to_string(cases[i].a) + " b=" + std::to_string(cases[i].b));
    EXPECT_EQ(events[i].kind, Event::Kind::Retired);
    EXPECT_EQ(machines[i].hi(), cases[i].hi);
    EXPECT_EQ(machines[i].lo(), cases[i].lo);
    EXPECT_EQ(machines[i].reg(kV0), kSentinel);
  }
}

TEST_F(Semantics, MoveFromHiLo) {
  const std::vector<std::uint32_t> words = test::assemble_words({"mfhi $v0", "mflo $v0"});
  for (std::size_t i = 0; i < words.size(); ++i) {
    Machine m;
    test::write_words(m, kCode, {words[i]});
    m.set_pc(kCode);
    // HI and LO differ so that an instruction reading the wrong one of the two fails.
    m.set_hi(0x11111111);
    m.set_lo(0x22222222);
    const test::TranslatorTwin twin(m);
    m.step();
    twin.expect_same(m);
    EXPECT_EQ(m.reg(kV0), i == 0 ? 0x11111111u : 0x22222222u);
  }
}

// Loads from the eight bytes 80 01 FE 7F 11 22 33 44 at kData, base in $a0,
// $v0 holding `before`.
struct LoadCase {
  std::string insn;
  // The base put into $a0, not the effective address; the displacement is in insn. With kData + 8
  // and -4, lw reads the word at kData + 4.
  std::uint32_t address;
  // Matters for lwl and lwr, which keep the bytes of $v0 they do not load. The other loads replace
  // the whole register.
  std::uint32_t before;
  std::uint32_t expected;
};

constexpr std::array<std::uint8_t, 8> kDataBytes = {0x80, 0x01, 0xFE, 0x7F, 0x11, 0x22, 0x33, 0x44};

TEST_F(Semantics, LoadsExtendAndMergeBigEndian) {
  // A merge traced through: lwl at offset 5 takes 22 33 44 into the top three bytes and keeps DD,
  // giving 0x223344DD. lwr at the same offset takes 11 22 into the bottom two and keeps AA BB,
  // giving 0xAABB1122.
  const std::vector<LoadCase> cases = {
      {"lb $v0, 0($a0)", kData, 0, 0xFFFFFF80},
      {"lb $v0, 1($a0)", kData, 0, 0x00000001},
      {"lbu $v0, 0($a0)", kData, 0, 0x00000080},
      {"lbu $v0, 2($a0)", kData, 0, 0x000000FE},
      {"lh $v0, 0($a0)", kData, 0, 0xFFFF8001},
      {"lh $v0, 2($a0)", kData, 0, 0xFFFFFE7F},
      {"lh $v0, 4($a0)", kData, 0, 0x00001122},
      {"lhu $v0, 0($a0)", kData, 0, 0x00008001},
      {"lhu $v0, 2($a0)", kData, 0, 0x0000FE7F},
      {"lw $v0, 0($a0)", kData, 0, 0x8001FE7F},
      {"lw $v0, -4($a0)", kData + 8, 0, 0x11223344},
      // LWL fills rt from the top with the bytes from the address to the
      // end of its word; LWR fills it from the bottom with the bytes from
      // the start of the word up to the address.
      {"lwl $v0, 4($a0)", kData, 0xAABBCCDD, 0x11223344},
      {"lwl $v0, 5($a0)", kData, 0xAABBCCDD, 0x223344DD},
      {"lwl $v0, 6($a0)", kData, 0xAABBCCDD, 0x3344CCDD},
      {"lwl $v0, 7($a0)", kData, 0xAABBCCDD, 0x44BBCCDD},
      {"lwr $v0, 4($a0)", kData, 0xAABBCCDD, 0xAABBCC11},
      {"lwr $v0, 5($a0)", kData, 0xAABBCCDD, 0xAABB1122},
      {"lwr $v0, 6($a0)", kData, 0xAABBCCDD, 0xAA112233},
      {"lwr $v0, 7($a0)", kData, 0xAABBCCDD, 0x11223344},
  };
  std::vector<Event> events;
  std::vector<Machine> machines = run_cases(
      cases,
      [](Machine& m, const LoadCase& c) {
        // ASSERT_TRUE returns from this lambda only. If the write fails, the test is marked
        // failed, but run_cases still steps this row with $a0 and $v0 not set up.
        ASSERT_TRUE(m.write_memory(kData, kDataBytes));
        m.set_reg(kA0, c.address);
        m.set_reg(kV0, c.before);
      },
      events);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].insn);
    EXPECT_EQ(events[i].kind, Event::Kind::Retired);
    EXPECT_EQ(machines[i].reg(kV0), cases[i].expected);
  }
}

TEST_F(Semantics, UnalignedWordFromLwlLwrPair) {
  // At offset 1, lwl puts 01 FE 7F on top and lwr, at address offset 4, adds 11 at the bottom:
  // 0x01FE7F11. At offset 0 each instruction loads the full word by itself. The largest offset
  // reads up to byte 6, still inside kDataBytes.
  for (std::uint32_t offset = 0; offset < 4; ++offset) {
    SCOPED_TRACE(offset);
    Machine m;
    test::load_program(m, "lwl $v0, 0($a0)\nlwr $v0, 3($a0)\n", kCode);
    ASSERT_TRUE(m.write_memory(kData, kDataBytes));
    m.set_pc(kCode);
    m.set_reg(kA0, kData + offset);
    m.run_to(2);
    EXPECT_EQ(m.reg(kV0), load_be32(&kDataBytes[offset]));
  }
}

// Stores of $a1 = A1 B2 C3 D4 into the word 11 22 33 44 at kData.
struct StoreCase {
  std::string insn;
  // The four bytes at kData in address order, not a register value.
  std::array<std::uint8_t, 4> expected;
};

TEST_F(Semantics, StoresWriteOnlyTheirBytesBigEndian) {
  // At offset 1, swl writes A1 B2 C3 to bytes 1 to 3, while swr writes C3 D4 to bytes 0 and 1; the
  // remaining bytes keep their old 11 22 33 44 values.
  const std::vector<StoreCase> cases = {
      {"sb $a1, 0($a0)", {0xD4, 0x22, 0x33, 0x44}},
      {"sb $a1, 3($a0)", {0x11, 0x22, 0x33, 0xD4}},
      {"sh $a1, 0($a0)", {0xC3, 0xD4, 0x33, 0x44}},
      {"sh $a1, 2($a0)", {0x11, 0x22, 0xC3, 0xD4}},
      {"sw $a1, 0($a0)", {0xA1, 0xB2, 0xC3, 0xD4}},
      // SWL stores the top of rt from the address to the end of its word,
      // SWR the bottom of rt from the start of the word to the address.
      {"swl $a1, 0($a0)", {0xA1, 0xB2, 0xC3, 0xD4}},
      {"swl $a1, 1($a0)", {0x11, 0xA1, 0xB2, 0xC3}},
      {"swl $a1, 2($a0)", {0x11, 0x22, 0xA1, 0xB2}},
      {"swl $a1, 3($a0)", {0x11, 0x22, 0x33, 0xA1}},
      {"swr $a1, 0($a0)", {0xD4, 0x22, 0x33, 0x44}},
      {"swr $a1, 1($a0)", {0xC3, 0xD4, 0x33, 0x44}},
      {"swr $a1, 2($a0)", {0xB2, 0xC3, 0xD4, 0x44}},
      {"swr $a1, 3($a0)", {0xA1, 0xB2, 0xC3, 0xD4}},
  };
  std::vector<Event> events;
  std::vector<Machine> machines = run_cases(
      cases,
      [](Machine& m, const StoreCase&) {
        // Twelve bytes from kData - 4: the target word in the middle with four EE bytes on either
        // side, so a store that spills past its word in either direction is caught.
        const std::array<std::uint8_t, 12> fence = {0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x22,
                                                    0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_TRUE(m.write_memory(kData - 4, fence));
        m.set_reg(kA0, kData);
        m.set_reg(kA1, 0xA1B2C3D4);
      },
      events);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].insn);
    EXPECT_EQ(events[i].kind, Event::Kind::Retired);
    std::array<std::uint8_t, 12> memory{};
    ASSERT_TRUE(machines[i].read_memory(kData - 4, memory));
    // Indexes 4 to 7 are the word at kData, because the read started four bytes before it.
    const std::array<std::uint8_t, 4> word = {memory[4], memory[5], memory[6], memory[7]};
    EXPECT_EQ(word, cases[i].expected);
    // Nothing outside the word changes.
    EXPECT_EQ(test::read_word(machines[i], kData - 4), 0xEEEEEEEEu);
    EXPECT_EQ(test::read_word(machines[i], kData + 4), 0xEEEEEEEEu);
    EXPECT_TRUE(events[i].stored);
  }
}

// A value loaded, or read from coprocessor 0, is usable by the very next
// instruction: the board has no load delay.
TEST_F(Semantics, NoLoadDelay) {
  Machine m;
  test::load_program(m,
                     "lw $v0, 0($a0)\n"
                     "addu $v1, $v0, $v0\n"
                     "mfc0 $t0, $15\n"
                     "addu $t1, $t0, $zero\n",
                     kCode);
  test::write_words(m, kData, {21});
  m.set_pc(kCode);
  m.set_reg(kA0, kData);
  m.run_to(4);
  // Register 3 is $v1: 21 + 21 = 42 only if addu already sees the loaded word. Register 9 is $t1,
  // which receives the coprocessor value through $t0 in the same way.
  EXPECT_EQ(m.reg(3), 42u);
  EXPECT_EQ(m.reg(9), board::kPrid);
}

TEST_F(Semantics, ResetClearsRegistersAndKeepsMemory) {
  MachineConfig config;
  // A non-zero setting, so the check after reset shows that Status is taken from the configuration
  // and not simply cleared like the general registers.
  config.reset_status = 0x0000FF01;
  Machine m(config);
  test::write_words(m, kData, {0xCAFEF00D});
  // Gives each register a distinct non-zero value, so one that reset misses is identified by its
  // number in the failure message. The write to register 0 has no effect.
  for (unsigned i = 0; i < 32; ++i) m.set_reg(i, 0x1000 + i);
  m.set_hi(1);
  m.set_lo(2);
  m.set_pc(0x4000);
  m.reset();
  for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(m.reg(i), 0u) << i;
  EXPECT_EQ(m.hi(), 0u);
  EXPECT_EQ(m.lo(), 0u);
  EXPECT_EQ(m.pc(), board::kResetVector);
  EXPECT_EQ(m.cop0(cop0::kStatus), 0x0000FF01u);
  EXPECT_EQ(m.cop0(cop0::kPrid), board::kPrid);
  EXPECT_EQ(test::read_word(m, kData), 0xCAFEF00Du);
}

}  // namespace
}  // namespace thrice
