// The example core under Verilator, lock-stepped with the board: the demo
// image runs with no difference and its captured stream verifies, and each
// fault planted in the core stops the run at the retirement where it first
// shows. Where that is, the board alone tells: each case finds the first
// instance of its faulting situation in a run of the board by itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/asm.h"
#include "support/elf_builder.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/twin.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using test::hex8;

namespace fs = std::filesystem;

// Each test fetches this path first and returns at once if it is empty, which the test framework
// counts as a pass, not a skip.
std::string core_sim() { return THRICE_CORE_SIM; }

fs::path scratch_dir() { return fs::temp_directory_path() / ("thrice_hdl_core_test_" + std::to_string(::getpid())); }

fs::path scratch(const std::string& name) {
  fs::create_directories(scratch_dir());
  return scratch_dir() / name;
}

class HdlCore : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch_dir()); }
};

TEST_F(HdlCore, DemoImageLockStepsAndItsCaptureVerifies) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"from reset", {}},
      {"interrupt line every 97 retirements", {"--status", "1", "--irq-every", "97"}},
  };
  const std::string sim = core_sim();
  if (sim.empty()) return;
  // In both builds of the core: the demo has no load-delay hazard.
  for (const Case& c : cases) {
    for (const std::string& build : {sim, std::string(THRICE_CORE_SIM_LOAD_DELAY)}) {
      SCOPED_TRACE(std::string(c.name) + ", " + build);
      const fs::path capture = scratch("capture.bin");
      std::vector<std::string> argv = {build, test::image_path(), "2000", "--message", capture.string()};
      argv.insert(argv.end(), c.options.begin(), c.options.end());
      const test::ProcessResult run = test::run_process(argv);
      ASSERT_TRUE(run.exited(0)) << test::describe(argv, run);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("2000 lines, "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("no difference"), std::string::npos) << run.err;

      const std::vector<std::string> verify = {test::tool_path(), "verify", capture.string(), "--format", "raw"};
      const test::ProcessResult checked = test::run_process(verify);
      EXPECT_TRUE(checked.exited(0)) << test::describe(verify, checked);
      EXPECT_NE(checked.out.find("2000 lines match"), std::string::npos) << checked.out;
    }
  }
}

// Every integer instruction, every exception the core raises in kernel
// mode, and the coprocessor 0 moves, in one image: its handler resumes after
// the victim, and its last act prints one LF, the line the run waits for.
constexpr const char* kInstructionMix = R"(
        j     start
        nop
        .org  0x3c
        mfc0  $k0, $14             # resume after the victim
        addiu $k0, $k0, 4
        jr    $k0
        rfe
start:  li    $t0, 0x12345678
        li    $t1, -7
        li    $t2, 3
        mult  $t0, $t1
        mfhi  $a0
        mflo  $a1
        multu $t0, $t1
        mfhi  $a0
        div   $zero, $t0, $t1
        mfhi  $a0
        mflo  $a1
        divu  $zero, $t0, $t1
        div   $zero, $t1, $zero    # by zero, a negative dividend
        div   $zero, $t0, $zero
        divu  $zero, $t0, $zero
        lui   $t3, 0x8000
        li    $t4, -1
        div   $zero, $t3, $t4      # 0x80000000 / -1
        mthi  $t2
        mtlo  $t1
        mfhi  $a2
        mflo  $a3
        add   $s1, $t0, $t1
        addu  $s1, $t0, $t1
        sub   $s1, $t0, $t1
        subu  $s1, $t1, $t0
        and   $s1, $t0, $t1
        or    $s1, $t0, $t1
        xor   $s1, $t0, $t1
        nor   $s1, $t0, $t1
        slt   $s1, $t1, $t0
        sltu  $s1, $t1, $t0
        addi  $s1, $t0, -100
        addiu $s1, $t1, 100
        slti  $s1, $t1, -6
        sltiu $s1, $t1, 5
        andi  $s1, $t1, 0xff0f
        ori   $s1, $t1, 0x1234
        xori  $s1, $t1, 0xffff
        lui   $s1, 0xabcd
        sll   $s1, $t0, 7
        srl   $s1, $t1, 9
        sra   $s1, $t1, 9
        sllv  $s1, $t0, $t2
        srlv  $s1, $t1, $t2
        srav  $s1, $t1, $t2
        li    $s0, 0x2000
        sw    $t0, 0($s0)
        sh    $t1, 4($s0)
        sh    $t1, 6($s0)
        sb    $t1, 9($s0)
        sb    $t2, 10($s0)
        lw    $s2, 0($s0)
        lh    $s2, 4($s0)
        lhu   $s2, 6($s0)
        lb    $s2, 9($s0)
        lbu   $s2, 9($s0)
        lwl   $s3, 0($s0)
        lwl   $s3, 1($s0)
        lwl   $s3, 2($s0)
        lwl   $s3, 3($s0)
        lwr   $s3, 4($s0)
        lwr   $s3, 5($s0)
        lwr   $s3, 6($s0)
        lwr   $s3, 7($s0)
        swl   $t0, 16($s0)
        swl   $t0, 21($s0)
        swl   $t0, 26($s0)
        swl   $t0, 31($s0)
        swr   $t1, 32($s0)
        swr   $t1, 37($s0)
        swr   $t1, 42($s0)
        swr   $t1, 47($s0)
        lw    $s2, 20($s0)
        lw    $s2, 36($s0)
        beq   $t0, $t0, 1f
        addiu $s4, $zero, 1        # delay slot, taken
        addiu $s4, $zero, 2
    1:  beq   $t0, $t1, 1f
        addiu $s4, $s4, 3          # delay slot, not taken
    1:  bne   $t0, $t1, 1f
        nop
    1:  blez  $t1, 1f
        nop
    1:  bgtz  $t1, 1f
        nop
    1:  bltz  $t1, 1f
        nop
    1:  bgez  $t1, 1f
        nop
    1:  bltzal $t0, 1f             # links, not taken
        nop
    1:  bgezal $t0, 1f             # links, taken
        nop
    1:  jal   1f
        nop
    1:  la    $t5, 1f
        jalr  $s5, $t5
        nop
    1:  la    $t5, 1f
        jr    $t5
        nop
    1:  syscall
        break
        lui   $t6, 0x7fff
        ori   $t6, $t6, 0xffff
        add   $s6, $t6, $t6        # overflow: s6 unchanged
        addi  $s6, $t6, 1
        sub   $s6, $t3, $t2
        .word 0xfc000000           # reserved opcode
        .word 0x44000000           # mfc1: coprocessor 1 unusable
        .word 0x4a000000           # a coprocessor 2 operation
        lw    $s2, 2($s0)          # misaligned load
        lh    $s2, 1($s0)
        sw    $t0, 1($s0)          # misaligned store
        sh    $t0, 3($s0)
        li    $s7, 0xff0
        lb    $s2, 0($s7)          # a load from the message port
        lwr   $s2, 0($s7)
        lwl   $s2, 1($s7)          # only the RAM bytes after the port
        sw    $t0, 0($s7)          # a wide store onto the port
        li    $v1, 0xffff
        swl   $t0, 0($v1)          # one byte onto the console port
        lui   $t7, 2
        lw    $s2, 0($t7)          # no memory
        sb    $t0, -1($s7)
        mfc0  $s2, $8
        mfc0  $s2, $12
        mfc0  $s2, $13
        mfc0  $s2, $14
        mfc0  $s2, $15
        mfc0  $s2, $3
        li    $t8, 0xffffffff
        mtc0  $t8, $13             # only the software bits stick
        mfc0  $s2, $13
        mtc0  $zero, $13
        li    $t8, 0x10000000
        mtc0  $t8, $12
        mfc0  $s2, $12
        mtc0  $zero, $12
        li    $t9, 10
        sb    $t9, 0($s7)          # the line
    1:  j     1b
        nop
)";

TEST_F(HdlCore, EveryIntegerInstructionAndExceptionMatchesTheBoard) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  // Without the tools the test fails rather than skips. GTEST_FAIL also returns, so assemble() is
  // not reached.
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the instruction mix";
  test::ElfBuilder b;
  // One segment at address 0, so offsets in the assembly, such as .org 0x3c for the exception
  // vector, are also run-time addresses. It is not marked writable; the mix keeps its data at
  // 0x2000, past the end of the code.
  b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, test::assemble(kInstructionMix, 0)));
  const test::BuiltElf elf = b.build();
  const fs::path image = scratch("mix.elf");
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(elf.bytes.data()),
                                               static_cast<std::streamsize>(elf.bytes.size()));

  // The board meets every exception kind the core can raise here.
  Machine m;
  load_into(m, load_image_file(image.string()));
  m.run(RunLimits{.events = 1000});
  // A lock-step without differences says nothing about an exception that never happens, so the
  // board by itself must first count at least one of each of these.
  for (const ExcCode code : {ExcCode::AdEL, ExcCode::AdES, ExcCode::DBE, ExcCode::Sys, ExcCode::Bp, ExcCode::RI,
                             ExcCode::CpU, ExcCode::Ov}) {
    EXPECT_GT(m.counters().exceptions[static_cast<std::size_t>(code)], 0u) << exc_name(code);
  }

  // One line is enough: the only LF is the mix's last store, 10 written to 0xff0, so the run gets
  // there only if the handler has brought it past each victim.
  const std::vector<std::string> argv = {sim, image.string(), "1"};
  const test::ProcessResult run = test::run_process(argv);
  EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
  EXPECT_NE(run.err.find("1 lines, "), std::string::npos) << run.err;
}

// Jumps are left out because they are always taken; the linking branches belong here since they
// test a register like the others.
bool conditional_branch(Op op) {
  return op == Op::Beq || op == Op::Bne || op == Op::Blez || op == Op::Bgtz || op == Op::Bltz || op == Op::Bgez ||
         op == Op::Bltzal || op == Op::Bgezal;
}

// The events of a run of the board alone.
std::vector<Event> board_run(const LoadedImage& image, const MachineConfig& config, std::size_t events) {
  // Each step() gives one event, a retirement or an exception, in order, so neighbours in the
  // result are consecutive on the board and a search can look ahead by index.
  Machine m(config);
  load_into(m, image);
  std::vector<Event> out;
  for (std::size_t i = 0; i < events; ++i) out.push_back(m.step());
  return out;
}

// A small image whose second LB loads a byte with its top bit set: the demo
// image loads only ASCII text with LB, where zero- and sign-extension agree.
fs::path negative_byte_image() {
  // The caller must have checked for the MIPS tools, since assemble() needs them. The program
  // stores nothing and so never prints a line, which ARunThatPrintsNoLineEnds depends on: adding a
  // store to the message port would break that test.
  const std::vector<std::uint8_t> code = test::assemble(R"(
        ori   $t0, $zero, 0x100
        lb    $v0, 0($t0)        # 0x7f: the same either way
        lb    $v1, 1($t0)        # 0x80: sign-extends to 0xffffff80
        lbu   $a0, 1($t0)
    1:  j     1b
        nop
        .org  0x100
        .byte 0x7f, 0x80, 0, 0
  )", 0);
  test::ElfBuilder b;
  b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, code));
  const test::BuiltElf elf = b.build();
  const fs::path path = scratch("negative_byte.elf");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(elf.bytes.data()),
                                              static_cast<std::streamsize>(elf.bytes.size()));
  return path;
}

TEST_F(HdlCore, EachPlantedFaultIsNamedAtItsFirstRetirement) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the negative-byte image";

  struct Case {
    const char* fault;
    std::string image;
    std::uint32_t status;
    std::uint64_t irq_every;
    // Finds the first faulting situation among the board's events.
    std::function<std::optional<std::string>(const std::vector<Event>&)> first;
  };
  const std::vector<Case> cases = {
      {"delay-slot-skipped", test::image_path(), 0, 0,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         // A taken branch: the instruction after its delay slot is not the
         // next in memory. The core retires the target where the board
         // retires the delay slot.
         for (std::size_t i = 0; i + 2 < ev.size(); ++i) {
           if (conditional_branch(ev[i].op) && ev[i + 2].pc != ev[i].pc + 8) {
             return test::event_where(ev[i + 1]) + ": pc: expected " + hex8(ev[i + 1].pc) + ", found " + hex8(ev[i + 2].pc) +
                    " (a missing retirement: the record is count " + std::to_string(ev[i + 2].count) + "'s)";
           }
         }
         return std::nullopt;
       }},
      {"lb-zero-extends", negative_byte_image().string(), 0, 0,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         for (const Event& e : ev) {
           if (e.op == Op::Lb && (e.dest_value & 0x80) != 0) {
             return test::event_where(e) + ": " + std::string(register_name(e.dest_index)) + ": expected " + hex8(e.dest_value) +
                    ", found " + hex8(e.dest_value & 0xFF);
           }
         }
         return std::nullopt;
       }},
      {"link-off-by-four", test::image_path(), 0, 0,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         for (const Event& e : ev) {
           if (e.op == Op::Jal || e.op == Op::Jalr || e.op == Op::Bltzal || e.op == Op::Bgezal) {
             return test::event_where(e) + ": " + std::string(register_name(e.dest_index)) + ": expected " + hex8(e.pc + 8) +
                    ", found " + hex8(e.pc + 4);
           }
         }
         return std::nullopt;
       }},
      {"trap-writes-dest", test::bin_dir() + "/tests/exceptions.elf", 0, 0,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         // Named at the trap, not at a later read of the register.
         for (const Event& e : ev) {
           const Instruction i(e.word);
           const unsigned dest = e.kind == Event::Kind::Exception && decode(e.word) == Op::Addi ? i.rt() : i.rd();
           if (e.kind == Event::Kind::Exception && e.exc == ExcCode::Ov && dest != 0) {
             return test::event_where(e) + ": victim's register write: expected none, found a write";
           }
         }
         return std::nullopt;
       }},
      {"blez-ignores-zero", test::bin_dir() + "/tests/branch.elf", 0, 0,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         // Named at the branch, with the way it went: the first BLEZ of a
         // register that holds 0, the registers followed from the events.
         std::uint32_t gpr[32] = {};
         for (const Event& e : ev) {
           const Instruction insn(e.word);
           if (e.kind == Event::Kind::Retired && e.op == Op::Blez && gpr[insn.rs()] == 0) {
             return test::event_where(e) + ": branch: expected taken (next pc " + hex8(insn.branch_target(e.pc)) +
                    "), found not taken (next pc " + hex8(e.pc + 8) + ")";
           }
           if (e.kind == Event::Kind::Retired && e.dest == Dest::Gpr) gpr[e.dest_index] = e.dest_value;
         }
         return std::nullopt;
       }},
      {"epc-ignores-delay-slot", test::image_path(), cop0::kStatusIEc, 97,
       [](const std::vector<Event>& ev) -> std::optional<std::string> {
         for (const Event& e : ev) {
           if (e.kind == Event::Kind::Exception && (e.cause & cop0::kCauseBD) != 0) {
             return test::event_where(e) + ": c0_epc: expected " + hex8(e.epc) + ", found " + hex8(e.pc);
           }
         }
         return std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    MachineConfig config;
    config.reset_status = c.status;
    config.tick = c.irq_every;
    const std::optional<std::string> report = c.first(board_run(load_image_file(c.image), config, 200000));
    ASSERT_TRUE(report) << "the board never meets the situation this fault needs";

    // The same words in both builds of the core.
    for (const auto& [program, tool] : {std::pair{sim, std::string("thrice-core-sim")},
                                        std::pair{std::string(THRICE_CORE_SIM_LOAD_DELAY),
                                                  std::string("thrice-core-sim-load-delay")}}) {
      std::vector<std::string> argv = {program, c.image, "2000", "--fault", c.fault};
      if (c.irq_every != 0) {
        argv.insert(argv.end(), {"--status", std::to_string(c.status), "--irq-every", std::to_string(c.irq_every)});
      }
      const test::ProcessResult run = test::run_process(argv);
      EXPECT_TRUE(run.exited(1)) << test::describe(argv, run);
      EXPECT_NE(run.err.find(tool + ": " + *report + "\n"), std::string::npos)
          << "expected: " << *report << "\n" << test::describe(argv, run);
    }
  }
}

// The load-delay build of the core gives the instruction after a load or
// MFC0 the old value of its destination (an LWL/LWR pair still merges), and
// lock-steps with the board in its load-delay mode; each build prints what
// the board prints in its mode, the byte computed in the delay slot told
// apart. With --stop-at-hazard the kit names that read as the program's
// hazard instead.
TEST_F(HdlCore, TheLoadDelayBuildGivesTheNextInstructionTheOldValue) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the load-delay images";
  struct Case {
    const char* name;
    const char* hazard;  // the load and the read in its delay slot
    char interlocked;    // the byte the read gives on a core that interlocks
    const char* hazard_line;
  };
  const Case cases[] = {
      {"a load", "lw $t1, 0($t0)\n addu $t2, $t1, $zero", '\x78',
       "hazard: count 8 pc 0000001c addu t2,t1,zero: load-delay (reads t1 in the load delay slot of lw t1,0(t0) at "
       "00000018)"},
      {"an MFC0", "mfc0 $t1, $15\n addu $t2, $t1, $zero", '\x00',
       "hazard: count 8 pc 0000001c addu t2,t1,zero: load-delay (reads t1 in the load delay slot of mfc0 t1,c0_prid "
       "at 00000018)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string(R"(
        li    $t0, 0x100
        li    $t1, 0x33
        lwl   $t3, 0($t0)          # an LWL/LWR pair merges
        lwr   $t3, 3($t0)
        nop
        addu  $s0, $t3, $zero
        )") + c.hazard + R"(
        sb    $t2, 0xff0($zero)    # what the read in the delay slot gave
        sb    $s0, 0xff0($zero)    # 78, the merged word's last byte
        li    $t9, 10
        sb    $t9, 0xff0($zero)
    1:  j     1b
        nop
        .org  0x100
        .word 0x12345678
    )";
    test::ElfBuilder b;
    b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, test::assemble(source, 0)));
    const test::BuiltElf elf = b.build();
    const fs::path image = scratch("load_delay.elf");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(elf.bytes.data()),
                                                 static_cast<std::streamsize>(elf.bytes.size()));
    struct Build {
      std::string sim, run;
      std::vector<std::string> board_options;
      std::string stream;
    };
    const Build builds[] = {
        {sim, THRICE_CORE_RUN, {}, std::string(1, c.interlocked) + "\x78\n"},
        {THRICE_CORE_SIM_LOAD_DELAY, THRICE_CORE_RUN_LOAD_DELAY, {"--load-delay"}, "\x33\x78\n"},
    };
    for (const Build& build : builds) {
      SCOPED_TRACE(build.sim);
      std::vector<std::string> board = {test::tool_path(), "run", image.string(), "--lines", "1", "--format", "raw",
                                        "-q"};
      board.insert(board.end(), build.board_options.begin(), build.board_options.end());
      const test::ProcessResult on_board = test::run_process(board);
      EXPECT_TRUE(on_board.exited(0)) << test::describe(board, on_board);
      EXPECT_EQ(on_board.out, build.stream);

      const std::vector<std::string> lockstep = {build.sim, image.string(), "1", "--message", "-"};
      const test::ProcessResult stepped = test::run_process(lockstep);
      EXPECT_TRUE(stepped.exited(0)) << test::describe(lockstep, stepped);
      EXPECT_EQ(stepped.out, build.stream);

      const std::vector<std::string> alone = {build.run, image.string(), "1"};
      const test::ProcessResult free = test::run_process(alone);
      EXPECT_TRUE(free.exited(0)) << test::describe(alone, free);
      EXPECT_EQ(free.out, build.stream);

      const std::vector<std::string> strict = {build.sim, image.string(), "1", "--stop-at-hazard"};
      const test::ProcessResult stopped = test::run_process(strict);
      EXPECT_TRUE(stopped.exited(1)) << test::describe(strict, stopped);
      const std::string expected = fs::path(build.sim).filename().string() + ": " + c.hazard_line + "\n";
      EXPECT_EQ(stopped.err.substr(0, expected.size()), expected) << test::describe(strict, stopped);
    }
  }
}

// Programs with hazards on purpose (`thrice gen --hazards`), which read
// registers in their load delay slots, lock-step between the load-delay
// build and the board in its load-delay mode, with interrupts too: the
// core's delay is the board's, case for case.
TEST_F(HdlCore, HazardousProgramsLockStepWithTheLoadDelayBoard) {
  if (core_sim().empty()) return;
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const fs::path image = scratch("hazards.elf");
    const std::vector<std::string> gen = {test::tool_path(), "gen", "--seed", std::to_string(seed), "--hazards", "-o",
                                          image.string()};
    const test::ProcessResult made = test::run_process(gen);
    ASSERT_TRUE(made.exited(0)) << test::describe(gen, made);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--status", "1", "--irq-every", "37"}}) {
      std::vector<std::string> argv = {THRICE_CORE_SIM_LOAD_DELAY, image.string(), "1"};
      argv.insert(argv.end(), options.begin(), options.end());
      const test::ProcessResult run = test::run_process(argv);
      EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    }
  }
}

// A core and board that agree but never print are reported, not waited on.
TEST_F(HdlCore, ARunThatPrintsNoLineEnds) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the negative-byte image";
  const std::vector<std::string> argv = {sim, negative_byte_image().string(), "1"};
  const test::ProcessResult run = test::run_process(argv);
  EXPECT_TRUE(run.exited(1)) << test::describe(argv, run);
  EXPECT_EQ(run.err, "thrice-core-sim: no message line in 1000000 cycles after line 0\n");
}

TEST_F(HdlCore, BadArgumentsAreRefused) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Only a prefix is compared, so the texts that end in an open bracket or in "usage: " leave the
  // wording of the help free. 0x1ffffffff needs 33 bits, one more than --status takes.
  const std::vector<Case> cases = {
      {{}, "thrice-core-sim: needs IMAGE and LINES (usage: "},
      {{test::image_path(), "0"}, "thrice-core-sim: LINES: not a positive number: 0 (usage: "},
      {{test::image_path(), "5", "--fault", "cosmic-ray"}, "thrice-core-sim: --fault: no such fault: cosmic-ray ("},
      {{test::image_path(), "5", "--irq-every"}, "thrice-core-sim: --irq-every: needs a value ("},
      {{test::image_path(), "5", "--status", "0x1ffffffff"},
       "thrice-core-sim: --status: not a 32-bit number: 0x1ffffffff ("},
      {{test::image_path(), "5", "--trace"}, "thrice-core-sim: unknown option: --trace ("},
      {{"missing.elf", "5"}, "thrice-core-sim: missing.elf: cannot open: No such file or directory\n"},
      {{test::image_path(), "5", "--message", "/nonexistent/capture.bin"},
       "thrice-core-sim: /nonexistent/capture.bin: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {sim};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::run_process(argv);
    // Unlike `thrice gen`, which ends with 1 there, the simulator gives 2 for a file it cannot
    // open as well.
    EXPECT_TRUE(run.exited(2)) << test::describe(argv, run);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << test::describe(argv, run);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// The program's own interface: help, the stream on stdout for a pipe into
// `thrice verify`, and a difference reported by the kit alone.
TEST_F(HdlCore, HelpStdoutStreamAndTheKitsReport) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  {
    const std::vector<std::string> argv = {sim, "--help"};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_EQ(run.out.substr(0, 29), "usage: thrice-core-sim IMAGE ");
    EXPECT_NE(run.out.find("link-off-by-four"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  {
    // `--message -` is stdout, and only the stream goes there.
    const fs::path dash = fs::current_path() / "-";
    // A simulator that took "-" for a file name would create it in the working directory. A file
    // that was there before proves nothing, so the later check is made only if there was none.
    const bool had_dash = fs::exists(dash);
    const std::vector<std::string> argv = {sim, test::image_path(), "3", "--message", "-"};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    // A char of its own, because inside a literal \0 followed by digits would be read as one octal
    // escape, and a literal with a NUL inside would be cut short when turned into a std::string.
    const char nul = '\0';
    EXPECT_EQ(run.out, std::string("Mult by 3\r\n") + nul + "0000000003" + nul + ": " + nul + "three" + nul + "\r\n" +
                           "0000000009" + nul + ": " + nul + "nine" + nul + "\r\n");
    // The event count is cut out of the actual text and put into the expected one, so only its
    // value is free. "3 lines, " has 9 characters; with 1234 events, " events" is found at 13, and
    // 13 - 9 takes the 4 digits.
    EXPECT_EQ(run.err, "3 lines, " + run.err.substr(9, run.err.find(" events") - 9) +
                           " events lock-stepped, no difference\n");
    if (!had_dash) {
      EXPECT_FALSE(fs::exists(dash));
    }
  }
  {
    // The quotes keep paths with spaces whole in the shell. A pipeline's exit status is that of
    // its last command, so the check below sees verify's result, and the 200 lines show that the
    // simulator delivered.
    const std::string command = "'" + sim + "' '" + test::image_path() + "' 200 --message /dev/stdout | '" +
                                test::tool_path() + "' verify - --format raw";
    const std::vector<std::string> argv = {"/bin/sh", "-c", command};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_NE(run.out.find("200 lines match"), std::string::npos) << run.out;
  }
  {
    // The kit's report, first and alone: no simulator assertion lines.
    const std::vector<std::string> argv = {sim, test::image_path(), "100", "--fault", "link-off-by-four"};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(1)) << test::describe(argv, run);
    // The 46 characters stop inside the instruction word: 0c is JAL's opcode with zero high target
    // bits, and the rest of the target is left open.
    EXPECT_EQ(run.err.substr(0, 46), "thrice-core-sim: count 27 pc 00000030 insn 0c0");
    EXPECT_EQ(run.err.find("%Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("$stop"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  last 8 matching events:\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\n  ra: model 00000038, core 00000034\n"), std::string::npos) << run.err;
  }
}

// Faults planted in the testbench's bus rather than the core: the port
// byte twice, or a cycle late, is named at the store that made it.
TEST_F(HdlCore, BusFaultsAreNamedAtTheStore) {
  const std::string sim = core_sim();
  if (sim.empty()) return;
  // Default configuration, to match the simulator runs below, which pass neither --status nor
  // --irq-every; otherwise the counts in the report could differ. The first printed byte has to
  // come within these 1000 events.
  const std::vector<Event> events = board_run(load_image_file(test::image_path()), MachineConfig{}, 1000);
  const Event* store = nullptr;
  for (const Event& e : events) {
    if (e.stored && e.store_address == 0xFF0) {
      store = &e;
      break;
    }
  }
  ASSERT_NE(store, nullptr);
  // Room for two hex digits and the ending NUL. The first byte printed is the M of the heading,
  // 0x4d, so the text is 4d.
  char byte[3];
  std::snprintf(byte, sizeof byte, "%02x", store->store_value);
  // The example testbench clocks the kit once a cycle from the first retirement.
  const std::string cycle = std::to_string(store->count);
  const std::string next_cycle = std::to_string(store->count + 1);
  const std::string at = "thrice-core-sim: " + test::event_where(*store) + ": bus: message port (00000ff0) byte " + byte;
  struct Case {
    const char* fault;
    std::string report;
  };
  // A store at count n belongs on the bus in cycle n; the late fault moves it to cycle n + 1. Both
  // reports still name the store's own retirement, so they share the prefix in at.
  const Case cases[] = {
      {"bus-byte-twice", at + " written twice\n"},
      {"bus-byte-late",
       at + " came late: stored at count " + cycle + " in cycle " + cycle + ", on the bus in cycle " + next_cycle + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::vector<std::string> argv = {sim, test::image_path(), "100", "--fault", c.fault};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(1)) << test::describe(argv, run);
    // Only the start is compared, so further detail may follow the report line, but nothing may
    // come before it.
    EXPECT_EQ(run.err.substr(0, c.report.size()), c.report) << test::describe(argv, run);
  }
}

}  // namespace
}  // namespace thrice
