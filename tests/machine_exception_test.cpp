// Exception entry and return, coprocessor 0, interrupts and the scheduled
// interrupt and fault sources of MachineConfig, with their counting rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/twin.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kMain = 0x400;
constexpr std::uint32_t kBadVAddrBefore = 0x0BAD0BAD;
constexpr unsigned kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kT0 = 8, kT1 = 9, kS0 = 16, kK1 = 27;

// Status with the upper bits set (they are stored as written) and the
// stack KUo IEo KUp IEp KUc IEc = 0 0 1 1 0 1: kernel mode.
constexpr std::uint32_t kKernelStatus = 0x1040FF0D;
constexpr std::uint32_t kKernelStatusInHandler = 0x1040FF34;
// User mode (KUc = 1), coprocessor 0 not usable.
constexpr std::uint32_t kUserStatus = 0x0000FF0F;
constexpr std::uint32_t kUserStatusInHandler = 0x0000FF3C;

// A handler that counts its entries in $s0, keeps the Cause it saw in $k1
// and returns to EPC.
constexpr const char* kReturningHandler =
    ".org 0x3c\n"
    "  mfc0 $k0, $14\n"
    "  mfc0 $k1, $13\n"
    "  addiu $s0, $s0, 1\n"
    "  jr $k0\n"
    "  rfe\n"
    ".org 0x400\n";
constexpr std::uint64_t kHandlerLength = 5;

class Recorder : public Observer {
 public:
  void on_event(const Event& event) override { events.push_back(event); }
  std::vector<Event> exceptions() const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind == Event::Kind::Exception) out.push_back(e);
    }
    return out;
  }
  std::vector<Event> events;
};

unsigned exc_code(std::uint32_t cause) { return (cause & cop0::kCauseExcCode) >> cop0::kCauseExcShift; }

struct EntryCase {
  std::string source;  // at kMain
  std::uint32_t status;
  ExcCode exc;
  std::uint32_t epc;
  std::optional<std::uint32_t> badvaddr;
  unsigned ce;
  std::uint64_t retired;  // instructions before the fault
};

class Exceptions : public AsmTest {};

TEST_F(Exceptions, EntrySetsEpcCauseBadVAddrAndPushesStatus) {
  const std::vector<EntryCase> cases = {
      {"jr $t0\nnop", kKernelStatus, ExcCode::AdEL, kMain + 2, kMain + 2, 0, 2},     // misaligned fetch
      {"jr $t1\nnop", kUserStatus, ExcCode::AdEL, 0x80000000, 0x80000000, 0, 2},    // user fetch of kseg
      {"lw $v0, 1($a0)", kKernelStatus, ExcCode::AdEL, kMain, 0x2001, 0, 0},
      {"lh $v0, 3($a0)", kKernelStatus, ExcCode::AdEL, kMain, 0x2003, 0, 0},
      {"lhu $v0, -1($a0)", kKernelStatus, ExcCode::AdEL, kMain, 0x1FFF, 0, 0},
      {"nop\nlw $v0, 0($t1)", kUserStatus, ExcCode::AdEL, kMain + 4, 0x80000000, 0, 1},
      {"sw $v0, 2($a0)", kKernelStatus, ExcCode::AdES, kMain, 0x2002, 0, 0},
      {"sh $v0, 1($a0)", kKernelStatus, ExcCode::AdES, kMain, 0x2001, 0, 0},
      {"sb $v0, 4($t1)", kUserStatus, ExcCode::AdES, kMain, 0x80000004, 0, 0},
      {"jr $a3\nnop", kKernelStatus, ExcCode::IBE, 0x10000, std::nullopt, 0, 2},
      {"lw $v0, 0($a3)", kKernelStatus, ExcCode::DBE, kMain, std::nullopt, 0, 0},
      {"lb $v0, 0($t1)", kKernelStatus, ExcCode::DBE, kMain, std::nullopt, 0, 0},  // kernel: no such memory
      {"sb $v0, 0($a3)", kKernelStatus, ExcCode::DBE, kMain, std::nullopt, 0, 0},
      {"syscall", kKernelStatus, ExcCode::Sys, kMain, std::nullopt, 0, 0},
      {"nop\nbreak 3", kUserStatus, ExcCode::Bp, kMain + 4, std::nullopt, 0, 1},
      {".word 0x0000003f", kKernelStatus, ExcCode::RI, kMain, std::nullopt, 0, 0},
      {".word 0x42000001", kKernelStatus, ExcCode::RI, kMain, std::nullopt, 0, 0},  // TLBR
      {"mfc0 $v0, $12", kUserStatus, ExcCode::CpU, kMain, std::nullopt, 0, 0},
      {"mtc0 $zero, $12", kUserStatus, ExcCode::CpU, kMain, std::nullopt, 0, 0},
      {"rfe", kUserStatus, ExcCode::CpU, kMain, std::nullopt, 0, 0},
      {".word 0x44000000", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 1, 0},  // mfc1
      {"lwc1 $f0, 0($a0)", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 1, 0},
      {"lwc2 $2, 0($a0)", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 2, 0},
      {".word 0x4a000001", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 2, 0},  // cop2
      {"swc3 $2, 0($a0)", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 3, 0},
      {".word 0x4e000000", kKernelStatus, ExcCode::CpU, kMain, std::nullopt, 3, 0},  // cop3
      {"add $v0, $a2, $a1", kKernelStatus, ExcCode::Ov, kMain, std::nullopt, 0, 0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.source);
    MachineConfig config;
    config.reset_status = c.status;
    Machine m(config);
    test::load_program(m, c.source, kMain);
    m.set_pc(kMain);
    m.set_reg(kA0, 0x2000);
    m.set_reg(kA1, 1);
    m.set_reg(kA2, 0x7FFFFFFF);
    m.set_reg(kA3, 0x10000);
    m.set_reg(kT0, kMain + 2);
    m.set_reg(kT1, 0x80000000);
    m.set_reg(kV0, 0x5A5A5A5A);
    m.set_cop0(cop0::kBadVAddr, kBadVAddrBefore);
    const test::TranslatorTwin twin(m);

    Event e;
    for (int i = 0; i < 4; ++i) {
      e = m.step();
      if (e.kind == Event::Kind::Exception) break;
    }
    twin.expect_same(m);
    ASSERT_EQ(e.kind, Event::Kind::Exception);
    EXPECT_EQ(e.exc, c.exc);
    EXPECT_EQ(e.pc, c.epc);
    EXPECT_EQ(e.epc, c.epc);
    EXPECT_EQ(e.count, c.retired);
    const std::uint32_t cause = m.cop0(cop0::kCause);
    EXPECT_EQ(e.cause, cause);
    EXPECT_EQ(exc_code(cause), static_cast<unsigned>(c.exc));
    EXPECT_EQ((cause & cop0::kCauseCE) >> cop0::kCauseCEShift, c.ce);
    EXPECT_EQ(cause & cop0::kCauseBD, 0u);
    EXPECT_EQ(m.cop0(cop0::kEpc), c.epc);
    EXPECT_EQ(m.cop0(cop0::kBadVAddr), c.badvaddr.value_or(kBadVAddrBefore));
    EXPECT_EQ(m.cop0(cop0::kStatus), c.status == kKernelStatus ? kKernelStatusInHandler : kUserStatusInHandler);
    EXPECT_EQ(m.pc(), board::kExceptionVector);
    EXPECT_FALSE(m.in_delay_slot());
    EXPECT_EQ(m.reg(kV0), 0x5A5A5A5Au);
    EXPECT_EQ(m.counters().instructions, c.retired);
    EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(c.exc)], 1u);
    EXPECT_EQ(m.counters().exceptions_total(), 1u);
  }
}

// Every coprocessor 0 word, on both engines: in user mode without CU0 each
// is Coprocessor Unusable with Cause.CE 0, the ones the board reserves
// included, since usability comes before the operation; in kernel mode, or
// with CU0 set, MFC0, MTC0 and RFE run and the rest are Reserved
// Instruction.
TEST(Coprocessor0Usability, EveryEncodingInEveryMode) {
  struct Case {
    const char* name;
    std::uint32_t word;
    bool implemented;
  };
  const Case cases[] = {
      {"mfc0 v0, c0_sr", 0x40026000, true},
      {"mtc0 zero, c0_epc", 0x40807000, true},
      {"rfe", 0x42000010, true},
      {"rfe with other bits set", 0x43FFFFD0, true},
      {"cop0 rs = 1 (dmfc0)", 0x40226000, false},
      {"cop0 rs = 2 (cfc0)", 0x40426000, false},
      {"cop0 rs = 6 (ctc0)", 0x40C26000, false},
      {"cop0 rs = 7", 0x40E00000, false},
      {"cop0 rs = 8 (bc0f)", 0x41000001, false},
      {"tlbr", 0x42000001, false},
      {"tlbwi", 0x42000002, false},
      {"tlbwr", 0x42000006, false},
      {"tlbp", 0x42000008, false},
      {"cop0 function 0", 0x42000000, false},
      {"cop0 function 0x3f", 0x4200003F, false},
      {"lwc0", 0xC0820010, false},
      {"swc0", 0xE0820010, false},
  };
  struct Mode {
    const char* name;
    std::uint32_t status;
    bool usable;
  };
  const Mode modes[] = {
      {"kernel", 0x0000FF0C, true},
      {"user", 0x0000FF0E, false},
      {"user with CU0", 0x1000FF0E, true},
  };
  for (const Case& c : cases) {
    for (const Mode& mode : modes) {
      for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
        SCOPED_TRACE(std::string(c.name) + ", " + mode.name + ", " + std::string(engine_name(engine)));
        MachineConfig config;
        config.reset_status = mode.status;
        config.engine = engine;
        Machine m(config);
        // The word under test, then a loop; a0 a harmless address for LWC0
        // and SWC0.
        test::write_words(m, kMain, {c.word, 0x1000FFFF, 0});
        m.set_pc(kMain);
        m.set_reg(kA0, 0x2000);
        m.set_reg(kV0, 0x5A5A5A5A);
        m.run(RunLimits{1, nullptr, 1});
        const bool raises = !mode.usable || !c.implemented;
        if (!raises) {
          EXPECT_EQ(m.counters().instructions, 1u);
          EXPECT_EQ(m.counters().exceptions_total(), 0u);
          continue;
        }
        const ExcCode expected = mode.usable ? ExcCode::RI : ExcCode::CpU;
        EXPECT_EQ(m.counters().instructions, 0u);
        EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(expected)], 1u);
        EXPECT_EQ(m.counters().exceptions_total(), 1u);
        EXPECT_EQ(exc_code(m.cop0(cop0::kCause)), static_cast<unsigned>(expected));
        EXPECT_EQ(m.cop0(cop0::kCause) & cop0::kCauseCE, 0u);
        EXPECT_EQ(m.cop0(cop0::kEpc), kMain);
        EXPECT_EQ(m.pc(), board::kExceptionVector);
        EXPECT_EQ(m.reg(kV0), 0x5A5A5A5Au);
      }
    }
  }
}

// RFE pops the KU/IE stack by one pair and leaves the old pair and every
// other bit alone.
TEST_F(Exceptions, RfePopsTheStatusStack) {
  const std::vector<std::uint32_t> words = test::assemble_words({"rfe"});
  for (std::uint32_t stack = 0; stack < 64; ++stack) {
    SCOPED_TRACE(stack);
    Machine m;
    test::write_words(m, kMain, words);
    m.set_pc(kMain);
    const std::uint32_t status = 0xABCD0000 | (stack & 0x3C) | (stack & 0x1);  // KUc 0: may run RFE
    m.set_cop0(cop0::kStatus, status);
    const test::TranslatorTwin twin(m);
    const Event e = m.step();
    twin.expect_same(m);
    ASSERT_EQ(e.kind, Event::Kind::Retired);
    const std::uint32_t expected = (status & ~0xFu) | ((status >> 2) & 0xFu);
    EXPECT_EQ(m.cop0(cop0::kStatus), expected);
    EXPECT_EQ(e.dest, Dest::Cop0);
    EXPECT_EQ(e.dest_value, expected);
  }
}

TEST_F(Exceptions, HandlerReturnRestoresStatus) {
  MachineConfig config;
  config.reset_status = kKernelStatus;
  Machine m(config);
  test::load_program(m, std::string(kReturningHandler) + "syscall\nnop\nbreak\n", 0);
  m.set_pc(kMain);
  Recorder recorder;
  m.run(RunLimits{kHandlerLength}, &recorder);
  EXPECT_EQ(m.pc(), kMain);  // back at the victim, which faults again
  EXPECT_EQ(m.cop0(cop0::kStatus), 0x1040FF3Du);
  EXPECT_EQ(exc_code(m.reg(kK1)), static_cast<unsigned>(ExcCode::Sys));
}

TEST_F(Exceptions, Coprocessor0Registers) {
  MachineConfig config;
  config.irq_at = {0};  // pending throughout: interrupts are off
  Machine m(config);
  test::load_program(m,
                     "mtc0 $a0, $12\n"
                     "mfc0 $v0, $12\n"
                     "mtc0 $a0, $13\n"
                     "mfc0 $v1, $13\n"
                     "mtc0 $a0, $8\n"
                     "mtc0 $a0, $14\n"
                     "mtc0 $a0, $15\n"
                     "mtc0 $a0, $3\n"
                     "mfc0 $t0, $8\n"
                     "mfc0 $t1, $14\n"
                     "mfc0 $t2, $15\n"
                     "mfc0 $t3, $3\n"
                     "mtc0 $zero, $13\n"
                     "mfc0 $t4, $13\n",
                     kMain);
  m.set_pc(kMain);
  m.set_reg(kA0, 0xFFFFFFFC);  // everything but KUc and IEc
  m.set_cop0(cop0::kBadVAddr, 0x1234);
  m.set_cop0(cop0::kEpc, 0x5678);
  EXPECT_EQ(m.run_to(14), StopReason::InstructionLimit);
  EXPECT_EQ(m.reg(kV0), 0xFFFFFFFCu);                             // Status is stored whole
  EXPECT_EQ(m.reg(kV1), cop0::kCauseSoftwareIP | cop0::kCauseIP2);  // only IP1-IP0 take the write
  EXPECT_EQ(m.reg(8), 0x1234u);                                    // BadVAddr is read-only
  EXPECT_EQ(m.reg(9), 0x5678u);                                    // EPC is read-only
  EXPECT_EQ(m.reg(10), board::kPrid);
  EXPECT_EQ(m.reg(11), 0u);                                        // others read 0
  EXPECT_EQ(m.reg(12), cop0::kCauseIP2);                           // IP2 is not writable
  EXPECT_EQ(m.counters().exceptions_total(), 0u);
}

// Every coprocessor 0 number behaves as the board is documented to, written
// out here apart from the machine's own list: its value after reset, after
// MTC0 writes all ones, and after a debugger writes all ones, and the name
// the trace gives it. BadVAddr and EPC are read only to programs; Status
// keeps every bit; software may write only IP1-IP0 of Cause; PRId is fixed;
// every other number reads 0 and ignores writes.
TEST(Cop0Registers, EveryNumberBehavesAsDocumented) {
  struct Row {
    unsigned number;
    std::string name;
    std::uint32_t reset, after_mtc0, after_debugger;
  };
  std::vector<Row> rows = {
      {0, "c0_index", 0, 0, 0},
      {1, "c0_random", 0, 0, 0},
      {2, "c0_entrylo", 0, 0, 0},
      {3, "c0_3", 0, 0, 0},
      {4, "c0_context", 0, 0, 0},
      {5, "c0_5", 0, 0, 0},
      {6, "c0_6", 0, 0, 0},
      {7, "c0_7", 0, 0, 0},
      {8, "c0_badvaddr", 0, 0, 0xFFFFFFFF},
      {9, "c0_9", 0, 0, 0},
      {10, "c0_entryhi", 0, 0, 0},
      {11, "c0_11", 0, 0, 0},
      {12, "c0_sr", 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {13, "c0_cause", 0, 0x00000300, 0xFFFFFFFF},
      {14, "c0_epc", 0, 0, 0xFFFFFFFF},
      {15, "c0_prid", 0x00000200, 0x00000200, 0x00000200},
  };
  // The numbers without an R3000 name.
  for (unsigned number = 16; number < 32; ++number) rows.push_back({number, "c0_" + std::to_string(number), 0, 0, 0});
  for (const Row& row : rows) {
    SCOPED_TRACE("register " + std::to_string(row.number));
    Machine program;
    EXPECT_EQ(program.cop0(row.number), row.reset);
    const std::uint32_t mtc0 = 0x40800000u | kA0 << 16 | row.number << 11;
    const std::uint8_t word[4] = {static_cast<std::uint8_t>(mtc0 >> 24), static_cast<std::uint8_t>(mtc0 >> 16),
                                  static_cast<std::uint8_t>(mtc0 >> 8), static_cast<std::uint8_t>(mtc0)};
    ASSERT_TRUE(program.write_memory(kMain, word));
    program.set_pc(kMain);
    program.set_reg(kA0, ~0u);
    const Event e = program.step();
    EXPECT_EQ(e.kind, Event::Kind::Retired);
    EXPECT_EQ(program.cop0(row.number), row.after_mtc0);
    EXPECT_EQ(e.dest, Dest::Cop0);
    EXPECT_EQ(e.dest_value, row.after_mtc0);
    const std::string line = format_trace_line(e);
    EXPECT_NE(line.find(" " + row.name + "="), std::string::npos) << line;
    EXPECT_EQ(disassemble(mtc0, kMain).text(), "mtc0 a0," + row.name);

    Machine debugger;
    debugger.set_cop0(row.number, ~0u);
    EXPECT_EQ(debugger.cop0(row.number), row.after_debugger);
  }
}

class Interrupts : public AsmTest {};

// A request made while IEc is 0 waits; Cause.IP2 shows it; setting IEc
// takes it before the next instruction, which is the victim.
TEST_F(Interrupts, PendingUntilEnabledThenTakenOnce) {
  MachineConfig config;
  config.irq_at = {2};
  Machine m(config);
  test::load_program(m,
                     std::string(kReturningHandler) +
                         "  addiu $v0, $v0, 1\n"
                         "  addiu $v0, $v0, 1\n"
                         "  mfc0 $v1, $13\n"
                         "  ori $t0, $zero, 1\n"
                         "  mtc0 $t0, $12\n"
                         "  addiu $v0, $v0, 1\n"
                         "1: beq $zero, $zero, 1b\n"
                         "  nop\n",
                     0);
  m.set_pc(kMain);
  EXPECT_EQ(m.run_to(2), StopReason::InstructionLimit);
  EXPECT_TRUE(m.interrupt_pending());
  EXPECT_NE(m.cop0(cop0::kCause) & cop0::kCauseIP2, 0u);
  Recorder recorder;
  m.run(RunLimits{40}, &recorder);
  EXPECT_EQ(m.reg(kV1), cop0::kCauseIP2);
  const std::vector<Event> taken = recorder.exceptions();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].exc, ExcCode::Int);
  EXPECT_EQ(taken[0].count, 5u);
  EXPECT_EQ(taken[0].pc, kMain + 20);
  EXPECT_EQ(taken[0].epc, kMain + 20);
  EXPECT_EQ(taken[0].cause & cop0::kCauseIP2, 0u);  // taking it clears the request
  EXPECT_EQ(exc_code(m.reg(kK1)), static_cast<unsigned>(ExcCode::Int));
  EXPECT_EQ(m.reg(kV0), 3u);  // the victim ran once, after the handler
  EXPECT_EQ(m.reg(kS0), 1u);
  EXPECT_FALSE(m.interrupt_pending());
  EXPECT_EQ(m.counters().interrupts(), 1u);
  EXPECT_EQ(m.counters().exceptions_total(), 1u);
}

// The IM bits (15-8) are not consulted: IEc alone decides.
TEST_F(Interrupts, OnlyIEcMasks) {
  struct Case {
    std::uint32_t status;
    bool taken;
  };
  for (const Case& c : {Case{0x00000001, true}, Case{0x0000FF01, true}, Case{0x0000FF00, false},
                        Case{0x0000FF04, false}, Case{0x10000005, true}}) {
    SCOPED_TRACE(c.status);
    MachineConfig config;
    config.reset_status = c.status;
    config.irq_at = {0};  // pending from reset
    Machine m(config);
    test::load_program(m, std::string(kReturningHandler) + "1: beq $zero, $zero, 1b\nnop\n", 0);
    EXPECT_TRUE(m.interrupt_pending());
    m.set_pc(kMain);
    const test::TranslatorTwin twin(m);
    const Event e = m.step();
    twin.expect_same(m);
    EXPECT_EQ(e.kind, c.taken ? Event::Kind::Exception : Event::Kind::Retired);
    if (c.taken) {
      EXPECT_EQ(e.exc, ExcCode::Int);
      EXPECT_EQ(e.count, 0u);
      EXPECT_EQ(e.epc, kMain);
    }
    EXPECT_EQ(m.interrupt_pending(), !c.taken);
  }
}

TEST_F(Interrupts, RequestsMergeWhilePending) {
  MachineConfig config;
  config.irq_at = {1, 2, 3, 3, 4};
  Machine m(config);
  test::load_program(m,
                     std::string(kReturningHandler) +
                         "  nop\n  nop\n  nop\n  nop\n  nop\n"
                         "  ori $t0, $zero, 1\n"
                         "  mtc0 $t0, $12\n"
                         "1: beq $zero, $zero, 1b\n"
                         "  nop\n",
                     0);
  m.set_pc(kMain);
  m.run_to(50);
  EXPECT_EQ(m.counters().interrupts(), 1u);
  EXPECT_EQ(m.reg(kS0), 1u);
}

// A periodic tick: a request just after the instruction that brings the
// count to a multiple of N, never at count 0, taken at once when enabled.
TEST_F(Interrupts, TickAfterEveryNthInstruction) {
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.tick = 10;
  Machine m(config);
  test::load_program(m, std::string(kReturningHandler) + "1: addiu $v0, $v0, 1\nbeq $zero, $zero, 1b\nnop\n", 0);
  m.set_pc(kMain);
  EXPECT_FALSE(m.interrupt_pending());
  Recorder recorder;
  EXPECT_EQ(m.run(RunLimits{95}, &recorder), StopReason::InstructionLimit);
  std::vector<std::uint64_t> counts;
  for (const Event& e : recorder.exceptions()) {
    EXPECT_EQ(e.exc, ExcCode::Int);
    counts.push_back(e.count);
  }
  EXPECT_EQ(counts, (std::vector<std::uint64_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(m.counters().interrupts(), 9u);
  EXPECT_EQ(m.counters().instructions, 95u);
}

// The request is made as the count reaches the multiple, so a run that
// stops there already shows it pending.
TEST_F(Interrupts, TickRequestVisibleAtTheBoundary) {
  MachineConfig config;
  config.tick = 4;
  Machine m(config);
  test::load_program(m, "1: beq $zero, $zero, 1b\nnop\n", kMain);
  m.set_pc(kMain);
  m.run_to(3);
  EXPECT_FALSE(m.interrupt_pending());
  m.run_to(4);
  EXPECT_TRUE(m.interrupt_pending());
  EXPECT_NE(m.cop0(cop0::kCause) & cop0::kCauseIP2, 0u);
}

class InjectedFaults : public AsmTest {};

// A fault injected at count K makes the instruction that would run at that
// boundary its victim; it is raised once.
TEST_F(InjectedFaults, RaisedOnceAtTheBoundary) {
  struct Case {
    ExcCode kind;
    std::uint64_t at;
  };
  for (const Case& c : {Case{ExcCode::Sys, 0}, Case{ExcCode::Bp, 3}, Case{ExcCode::RI, 2}, Case{ExcCode::AdEL, 1},
                        Case{ExcCode::DBE, 4}}) {
    SCOPED_TRACE(std::string(exc_name(c.kind)) + " at " + std::to_string(c.at));
    MachineConfig config;
    config.faults = {{c.kind, c.at}};
    Machine m(config);
    test::load_program(m,
                       std::string(kReturningHandler) +
                           "  addiu $v0, $v0, 1\n  addiu $v0, $v0, 1\n  addiu $v0, $v0, 1\n"
                           "  addiu $v0, $v0, 1\n  addiu $v0, $v0, 1\n  break\n",
                       0);
    m.set_pc(kMain);
    m.set_cop0(cop0::kBadVAddr, kBadVAddrBefore);
    Recorder recorder;
    m.run(RunLimits{5 + kHandlerLength}, &recorder);
    const std::vector<Event> taken = recorder.exceptions();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].exc, c.kind);
    EXPECT_EQ(taken[0].count, c.at);
    const std::uint32_t victim = kMain + static_cast<std::uint32_t>(4 * c.at);
    EXPECT_EQ(taken[0].pc, victim);
    EXPECT_EQ(taken[0].epc, victim);
    EXPECT_EQ(taken[0].badvaddr, c.kind == ExcCode::AdEL ? victim : kBadVAddrBefore);
    EXPECT_EQ(m.reg(kV0), 5u);  // every instruction ran once
    EXPECT_EQ(m.pc(), kMain + 20);
  }
}

// A fault and an interrupt due at the same boundary: the fault is taken,
// and the interrupt waits for the handler's RFE.
TEST_F(InjectedFaults, FaultWinsOverInterruptAtTheSameBoundary) {
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.irq_at = {3};
  config.faults = {{ExcCode::Bp, 3}};
  Machine m(config);
  test::load_program(m,
                     std::string(kReturningHandler) +
                         "  nop\n  nop\n  nop\n  addiu $v0, $v0, 1\n"
                         "1: beq $zero, $zero, 1b\n  nop\n",
                     0);
  m.set_pc(kMain);
  Recorder recorder;
  m.run(RunLimits{3 + 2 * kHandlerLength + 1}, &recorder);
  const std::vector<Event> taken = recorder.exceptions();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].exc, ExcCode::Bp);
  EXPECT_EQ(taken[0].count, 3u);
  EXPECT_NE(taken[0].cause & cop0::kCauseIP2, 0u);  // still pending
  EXPECT_EQ(taken[1].exc, ExcCode::Int);
  EXPECT_EQ(taken[1].count, 3 + kHandlerLength);
  EXPECT_EQ(taken[0].epc, kMain + 12);
  EXPECT_EQ(taken[1].epc, kMain + 12);
  EXPECT_EQ(m.reg(kS0), 2u);
  EXPECT_EQ(m.reg(kV0), 1u);
}

// A recurring fault is raised every time the instruction at its address is
// about to run, so a handler that resumes at EPC meets it for ever.
TEST_F(InjectedFaults, RecurringFaultIsTakenEveryTime) {
  MachineConfig config;
  config.recurring_faults = {{ExcCode::Bp, kMain + 8}};
  Machine m(config);
  test::load_program(m, std::string(kReturningHandler) + "  nop\n  nop\n  addiu $v0, $v0, 1\n  nop\n", 0);
  m.set_pc(kMain);
  Recorder recorder;
  m.run(RunLimits{2 + 10 * kHandlerLength}, &recorder);
  const std::vector<Event> taken = recorder.exceptions();
  ASSERT_EQ(taken.size(), 10u);
  for (const Event& e : taken) {
    EXPECT_EQ(e.exc, ExcCode::Bp);
    EXPECT_EQ(e.epc, kMain + 8);
  }
  // The fetch succeeded: the event carries the word that did not run.
  EXPECT_EQ(taken[0].op, Op::Addiu);
  EXPECT_EQ(m.reg(kV0), 0u);
  EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(ExcCode::Bp)], 10u);
  EXPECT_EQ(m.counters().instructions, 2 + 10 * kHandlerLength);
}

}  // namespace
}  // namespace thrice
