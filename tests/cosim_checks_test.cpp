// The co-simulation kit's checks beyond version 1's fields: Status and
// coprocessor 0 writes, writes to $0, the bus, the watchdog, the full report,
// a model that waits at a mismatch, duplicate and missing retirements.
// A "core" here is a second machine whose events become records, corrupted
// at one chosen event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/elf_builder.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/twin.h"
#include "thrice/cosim.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace thrice {
namespace {

using test::hex8;


// A model and the machine that plays the core, both from one image.
struct Pair {
  explicit Pair(const std::vector<std::uint8_t>& image, thrice_cosim_config config = {}) : config(config) {
    char message[256];
    const auto status = thrice_cosim_create_from_bytes(image.data(), image.size(), "image.elf", &config,
                                                       sizeof config, &cosim, message, sizeof message);
    EXPECT_EQ(status, THRICE_COSIM_OK) << message;
    note = message;
    MachineConfig mc;
    mc.reset_status = config.reset_status;
    mc.tick = config.tick;
    mc.load_delay = (config.options & THRICE_COSIM_LOAD_DELAY) != 0;
    core = Machine(mc);
    load_into(core, load_image(image, "image.elf"));
  }
  ~Pair() { thrice_cosim_destroy(cosim); }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  // The core's next event and the records a correct core reports for it.
  Event next() {
    std::uint32_t before[32];
    for (unsigned i = 0; i < 32; ++i) before[i] = core.reg(i);
    last = core.step();
    retirement = thrice_cosim_retirement{};
    exception = thrice_cosim_exception{};
    const std::uint32_t status = core.cop0(cop0::kStatus);
    if (last.kind == Event::Kind::Retired) {
      retirement.pc = last.pc;
      retirement.word = last.word;
      if (last.dest == Dest::Gpr) {
        retirement.gpr_written = 1;
        retirement.gpr_index = last.dest_index;
        retirement.gpr_value = last.dest_value;
      }
      retirement.hi = core.hi();
      retirement.lo = core.lo();
      if (last.stored) {
        retirement.store_size = last.store_size;
        retirement.store_address = last.store_address;
        retirement.store_value = last.store_value;
      }
      retirement.status = status;
      if (last.dest == Dest::Cop0) {
        retirement.cop0_written = 1;
        retirement.cop0_index = last.dest_index;
        retirement.cop0_value = last.dest_value;
      }
      retirement.next_pc = core.in_delay_slot() ? core.npc() : core.pc();
      // What it read (this core has no load delay unless a test gives it one
      // and drives no operands then), and a load's bytes from the memory.
      const Instruction insn(last.word);
      retirement.rs_value = before[insn.rs()];
      retirement.rt_value = before[insn.rt()];
      if (facts(last.op).kind == OpKind::Load) {
        const std::uint32_t address = retirement.rs_value + static_cast<std::uint32_t>(insn.imm_signed());
        const std::uint32_t offset = address & 3;
        retirement.load_address = last.op == Op::Lwr ? address & ~3u : address;
        retirement.load_size = last.op == Op::Lwl ? 4 - offset : last.op == Op::Lwr ? offset + 1 : facts(last.op).width;
        std::uint8_t bytes[4] = {};
        EXPECT_TRUE(core.read_memory(retirement.load_address, std::span<std::uint8_t>(bytes, retirement.load_size)));
        for (std::uint32_t i = 0; i < retirement.load_size; ++i) {
          retirement.load_value = retirement.load_value << 8 | bytes[i];
        }
      }
    } else {
      exception = {last.pc, static_cast<std::uint32_t>(last.exc), last.epc, last.cause, last.badvaddr, status, 0, 0};
    }
    return last;
  }

  thrice_cosim_status check(size_t retirement_size = sizeof(thrice_cosim_retirement),
                            size_t exception_size = sizeof(thrice_cosim_exception)) {
    // The core's event decides which record is sent. Smaller sizes may be passed to act as a
    // caller that was built with version 1's structs.
    return last.kind == Event::Kind::Retired
               ? thrice_cosim_check_retirement(cosim, &retirement, retirement_size, nullptr, 0)
               : thrice_cosim_check_exception(cosim, &exception, exception_size, nullptr, 0);
  }

  // Copied into a std::string, so that later calls on the model cannot change a text a test still
  // holds.
  std::string error() const { return thrice_cosim_last_error(cosim); }
  std::string report() const { return thrice_cosim_report(cosim); }

  thrice_cosim_config config;
  thrice_cosim* cosim = nullptr;
  std::string note;
  Machine core;
  Event last;
  thrice_cosim_retirement retirement{};
  thrice_cosim_exception exception{};
};

std::vector<std::uint8_t> demo_image() { return test::read_file_bytes(test::image_path()); }

std::vector<std::uint8_t> image_from(std::string_view source) {
  test::ElfBuilder b;
  // One readable and executable segment at address 0, where execution begins after reset, so the
  // source needs no entry code.
  b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, test::assemble(source, 0)));
  return b.build().bytes;
}

// Status and coprocessor 0 writes are compared at the retirement or entry
// that makes them, by field; a write to $0 at its own retirement.
TEST(CosimChecks, Cop0AndZeroRegisterWritesAreNamedWhereTheyHappen) {
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the RFE image";
  const std::vector<std::uint8_t> image = image_from(R"(
        ori   $t0, $zero, 0x4
        mtc0  $t0, $12           # Status: IEp set
        nop
        rfe                      # pops IEp into IEc: Status 1
        ori   $t0, $zero, 0x1
        mtc0  $t0, $12           # IEc alone (nothing raises the line)
        syscall                  # pushes the stack: Status 4 after entry
    1:  j     1b
        nop
  )");
  struct Case {
    const char* name;
    Op op;  // the first event of this op is corrupted
    std::function<void(Pair&)> change;
    std::string report;  // after test::event_where(event) + ": "
  };
  const std::vector<Case> cases = {
      {"MTC0 writes the wrong bits", Op::Mtc0, [](Pair& p) { p.retirement.cop0_value = 0x10; },
       "c0_sr.IEp: expected 1, found 0; c0_sr.IEo: expected 0, found 1"},
      {"MTC0 reported as no write", Op::Mtc0, [](Pair& p) { p.retirement.cop0_written = 0; },
       "cop0 written: expected c0_sr, found none"},
      {"MTC0 to the wrong register", Op::Mtc0, [](Pair& p) { p.retirement.cop0_index = 14; },
       "cop0 written: expected c0_sr, found c0_epc"},
      {"RFE pops twice", Op::Rfe,
       [](Pair& p) { p.retirement.status = p.retirement.cop0_value = 0; },
       "c0_sr.IEc: expected 1, found 0"},
      {"RFE does not pop", Op::Rfe,
       [](Pair& p) { p.retirement.status = p.retirement.cop0_value = 4; },
       "c0_sr.IEc: expected 1, found 0; c0_sr.IEp: expected 0, found 1"},
      {"Status changes under an ORI", Op::Ori, [](Pair& p) { p.retirement.status |= 1u << 22; },
       "c0_sr.BEV: expected 0, found 1"},
      {"exception entry does not push the stack", Op::Syscall, [](Pair& p) { p.exception.status = 0; },
       "c0_sr.IEp: expected 1, found 0"},
      {"exception entry clears BD wrongly", Op::Syscall, [](Pair& p) { p.exception.cause |= cop0::kCauseBD; },
       "c0_cause.BD: expected 0, found 1"},
      {"a write to $0 kept", Op::Sll,
       [](Pair& p) { p.retirement.gpr_written = 1, p.retirement.gpr_index = 0, p.retirement.gpr_value = 5; },
       "register written: expected none, found zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thrice_cosim_config config{};
    config.drives = THRICE_COSIM_DRIVES_ALL & ~THRICE_COSIM_DRIVES_BUS;
    Pair p(image, config);
    EXPECT_EQ(p.note, "note: the core does not drive port stores on the bus; not compared");
    bool done = false;
    for (int i = 0; i < 20 && !done; ++i) {
      const Event e = p.next();
      if (e.op == c.op) {
        c.change(p);
        EXPECT_EQ(p.check(), THRICE_COSIM_MISMATCH);
        EXPECT_EQ(p.error(), test::event_where(e) + ": " + c.report);
        done = true;
      } else {
        ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
      }
    }
    EXPECT_TRUE(done);
  }
}

// A core that drives none of the newer fields, or a caller with version 1's
// structs: the fields are skipped, and the open note and the report say so.
TEST(CosimChecks, OlderCallersSkipTheNewerFieldsAndSaySo) {
  const std::vector<std::uint8_t> image = demo_image();
  {
    Pair p(image);
    EXPECT_EQ(p.note,
              "note: the core does not drive c0_sr and coprocessor 0 writes, writes to $0, port stores on the bus, "
              "the next pc, what a trapping instruction writes, the operands as read, what a load reads; not "
              "compared");
    for (int i = 0; i < 2000; ++i) {
      p.next();
      p.retirement.status = 0xFFFFFFFF;  // ignored: not driven
      p.exception.status = 0xFFFFFFFF;
      ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
    }
    p.next();
    p.retirement.pc ^= 4;
    p.exception.pc ^= 4;
    EXPECT_EQ(p.check(), THRICE_COSIM_MISMATCH);
    EXPECT_NE(p.report().find("\n  not compared (the core does not drive them): c0_sr and coprocessor 0 writes, "
                              "writes to $0, port stores on the bus, the next pc, what a trapping instruction "
                              "writes, the operands as read, what a load reads\n"),
              std::string::npos)
        << p.report();
  }
  {
    // Version 1's struct sizes with a core that would drive everything.
    thrice_cosim_config config{};
    config.drives = THRICE_COSIM_DRIVES_COP0 | THRICE_COSIM_DRIVES_GPR_WRITE;
    Pair p(image, config);
    for (int i = 0; i < 2000; ++i) {
      p.next();
      p.retirement.status = 0xFFFFFFFF;
      p.exception.status = 0xFFFFFFFF;
      ASSERT_EQ(p.check(THRICE_COSIM_RETIREMENT_V1_SIZE, THRICE_COSIM_EXCEPTION_V1_SIZE), THRICE_COSIM_OK)
          << p.error();
    }
    // And a version 1 config.
    thrice_cosim* old = nullptr;
    char message[256];
    ASSERT_EQ(thrice_cosim_create_from_bytes(image.data(), image.size(), "old.elf", &config,
                                             THRICE_COSIM_CONFIG_V1_SIZE, &old, message, sizeof message),
              THRICE_COSIM_OK);
    EXPECT_NE(std::string(message).find("does not drive c0_sr"), std::string::npos) << message;
    thrice_cosim_destroy(old);
  }
}

// The report: the headline, the time, the registers that differ, the last
// eight matching events and what the model does next.
TEST(CosimChecks, ReportShowsTimeRegistersAndTheLastMatchingEvents) {
  thrice_cosim_config config{};
  config.drives = THRICE_COSIM_DRIVES_ALL & ~THRICE_COSIM_DRIVES_BUS;
  Pair p(demo_image(), config);
  std::vector<Event> seen;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(thrice_cosim_clock(p.cosim, 1000 + 10 * i), THRICE_COSIM_OK);
    seen.push_back(p.next());
    ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
  }
  ASSERT_EQ(thrice_cosim_clock(p.cosim, 1300), THRICE_COSIM_OK);
  Event e = p.next();
  while (e.kind != Event::Kind::Retired || e.dest != Dest::Gpr) {
    ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
    seen.push_back(e);
    e = p.next();
  }
  const std::string reg(register_name(e.dest_index));
  p.retirement.gpr_value ^= 0x100;
  ASSERT_EQ(p.check(), THRICE_COSIM_MISMATCH);
  std::string expected = test::event_where(e) + ": " + reg + ": expected " + hex8(e.dest_value) + ", found " +
                         hex8(e.dest_value ^ 0x100) + "\n  at simulation time 1300, cycle 31\n" +
                         "  registers that differ, model and core, after this event:\n  " + reg + ": model " +
                         hex8(e.dest_value) + ", core " + hex8(e.dest_value ^ 0x100) + "\n" +
                         "  not compared (the core does not drive them): port stores on the bus\n" +
                         "  last 8 matching events:\n";
  for (std::size_t i = seen.size() - 8; i < seen.size(); ++i) expected += "  " + format_trace_line(seen[i]) + "\n";
  expected += "  the model has stepped past this event\n";
  EXPECT_EQ(p.report(), expected);
  EXPECT_EQ(p.error(), expected.substr(0, expected.find('\n')));
}

// With HOLD_ON_MISMATCH the model waits at the event, so a corrected
// record matches it; without, the model has moved on.
TEST(CosimChecks, HeldModelTakesTheCorrectedRecord) {
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "moving on");
    thrice_cosim_config config{};
    config.options = hold ? THRICE_COSIM_HOLD_ON_MISMATCH : 0;
    Pair p(demo_image(), config);
    for (int i = 0; i < 100; ++i) {
      p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
    }
    p.next();
    // Copied before it is spoiled, so that the same event can be offered again in its correct
    // form.
    const thrice_cosim_retirement good = p.retirement;
    p.retirement.hi ^= 1;
    ASSERT_EQ(p.check(), THRICE_COSIM_MISMATCH);
    EXPECT_NE(p.report().find(hold ? "  the model waits at this event\n" : "  the model has stepped past this event\n"),
              std::string::npos);
    std::uint32_t pc = 0;
    ASSERT_EQ(thrice_cosim_read_reg(p.cosim, THRICE_COSIM_REG_PC, &pc), THRICE_COSIM_OK);
    // A held model still has the event's own address as its PC; one that moved on has the address
    // of what follows.
    EXPECT_EQ(pc == good.pc, hold);
    p.retirement = good;
    // Without the hold this record belongs to an event the model has already passed, so even the
    // correct version fails against the next one.
    EXPECT_EQ(p.check(), hold ? THRICE_COSIM_OK : THRICE_COSIM_MISMATCH) << p.error();
    if (hold) {
      // The rejected and the corrected record together used up one event, so core and model must
      // still be level for the events that follow.
      for (int i = 0; i < 100; ++i) {
        p.next();
        ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
      }
    }
  }
}

// A record that repeats the last retirement, or skips the model's, is named
// as such; an exception report disassembles its victim, shows an unknown
// code by number and marks a fetch that failed.
TEST(CosimChecks, DuplicateMissingAndExceptionDetails) {
  {
    Pair p(demo_image());
    for (int i = 0; i < 10; ++i) {
      p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK);
    }
    const thrice_cosim_retirement again = p.retirement;
    const Event last = p.last;
    const Event e = p.next();
    p.retirement = again;
    ASSERT_EQ(p.check(), THRICE_COSIM_MISMATCH);
    EXPECT_EQ(p.error(), test::event_where(e) + ": pc: expected " + hex8(e.pc) + ", found " + hex8(last.pc) +
                             " (a duplicate retirement: the record repeats count " + std::to_string(last.count) + ")");
  }
  {
    Pair p(demo_image());
    for (int i = 0; i < 10; ++i) {
      p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK);
    }
    const Event skipped = p.next();
    const Event e = p.next();
    ASSERT_EQ(p.check(), THRICE_COSIM_MISMATCH);
    EXPECT_EQ(p.error(), test::event_where(skipped) + ": pc: expected " + hex8(skipped.pc) + ", found " + hex8(e.pc) +
                             " (a missing retirement: the record is count " + std::to_string(e.count) + "'s)");
    // The look ahead left the model just past the skipped event.
    std::uint32_t pc = 0;
    ASSERT_EQ(thrice_cosim_read_reg(p.cosim, THRICE_COSIM_REG_PC, &pc), THRICE_COSIM_OK);
    EXPECT_EQ(pc, e.pc);
  }
  {
    thrice_cosim_config config{};
    config.reset_status = cop0::kStatusIEc;
    config.tick = 50;
    Pair p(demo_image(), config);
    Event e = p.next();
    while (e.kind != Event::Kind::Exception) {
      ASSERT_EQ(p.check(), THRICE_COSIM_OK);
      e = p.next();
    }
    p.exception.exc_code = 13;
    ASSERT_EQ(p.check(), THRICE_COSIM_MISMATCH);
    EXPECT_EQ(p.error(), test::event_where(e) + ": exception: expected Int, found 13");
  }
  {
    Pair p(demo_image());
    ASSERT_EQ(thrice_cosim_write_reg(p.cosim, THRICE_COSIM_REG_PC, 0x20000), THRICE_COSIM_OK);
    const thrice_cosim_exception wrong{0x20000, static_cast<std::uint32_t>(ExcCode::IBE), 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(thrice_cosim_check_exception(p.cosim, &wrong, sizeof wrong, nullptr, 0), THRICE_COSIM_MISMATCH);
    EXPECT_EQ(p.error(), "count 0 pc 00020000 exception IBE (not fetched): epc: expected 00020000, found 00000000");
  }
}

// Version 3's fields: a branch that goes the wrong way is named at the
// branch, with the way it went, and a trapping instruction that still
// writes its register or memory at its trap; a version 2 record, which has
// neither, is not compared on them.
TEST(CosimChecks, NextPcAndVictimWritesAreNamedAtTheirInstruction) {
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the branch image";
  const std::vector<std::uint8_t> image = image_from(R"(
        li    $t0, 5
        blez  $t0, 1f              # not taken
        nop
        j     2f
        nop
    1:  nop
    2:  lui   $t1, 0x7fff
        ori   $t1, $t1, 0xffff
        addi  $t2, $t1, 1          # overflows
  )");
  struct Case {
    const char* name;
    std::function<bool(const Event&)> at;
    std::function<void(Pair&)> corrupt;
    std::function<std::string(const Event&)> message;  // empty: the record matches
    size_t retirement_size = sizeof(thrice_cosim_retirement);
  };
  const auto is = [](Op op) { return [op](const Event& e) { return e.op == op; }; };
  const Case cases[] = {
      {"a branch taken that should not be", is(Op::Blez),
       [](Pair& p) { p.retirement.next_pc = Instruction(p.last.word).branch_target(p.last.pc); },
       [](const Event& e) {
         return test::event_where(e) + ": branch: expected not taken (next pc " + hex8(e.pc + 8) +
                "), found taken (next pc " + hex8(Instruction(e.word).branch_target(e.pc)) + ")";
       }},
      {"a jump to the wrong place", is(Op::J), [](Pair& p) { p.retirement.next_pc += 4; },
       [](const Event& e) {
         const std::uint32_t target = Instruction(e.word).jump_target(e.pc);
         return test::event_where(e) + ": next pc: expected " + hex8(target) + ", found " + hex8(target + 4);
       }},
      {"a trap that still writes its register", [](const Event& e) { return e.kind == Event::Kind::Exception; },
       [](Pair& p) { p.exception.gpr_written = 1; },
       [](const Event& e) { return test::event_where(e) + ": victim's register write: expected none, found a write"; }},
      {"a trap that still stores", [](const Event& e) { return e.kind == Event::Kind::Exception; },
       [](Pair& p) { p.exception.store_written = 1; },
       [](const Event& e) { return test::event_where(e) + ": victim's store: expected none, found a store"; }},
      {"a version 2 record has no next pc", is(Op::Blez), [](Pair& p) { p.retirement.next_pc = 0; },
       [](const Event&) { return std::string(); }, THRICE_COSIM_RETIREMENT_V2_SIZE},
  };
  thrice_cosim_config config{};
  config.drives = THRICE_COSIM_DRIVES_ALL & ~THRICE_COSIM_DRIVES_BUS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(image, config);
    EXPECT_EQ(p.note, "note: the core does not drive port stores on the bus; not compared");
    Event e = p.next();
    for (int i = 0; i < 20 && !c.at(e); ++i) {
      ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
      e = p.next();
    }
    ASSERT_TRUE(c.at(e));
    c.corrupt(p);
    const std::string expected = c.message(e);
    ASSERT_EQ(p.check(c.retirement_size), expected.empty() ? THRICE_COSIM_OK : THRICE_COSIM_MISMATCH);
    EXPECT_EQ(p.error(), expected);
  }
}

// Version 4's fields: an operand read wrong is named at the instruction
// that reads it, before what it made of it, and so is a load's address,
// size or bytes; an operand the instruction does not read is not compared.
TEST(CosimChecks, OperandsAndLoadsAreNamedAtTheInstructionThatReads) {
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the operand image";
  const std::vector<std::uint8_t> image = image_from(R"(
        li    $t0, 0x100
        li    $t1, 7
        addu  $t2, $t0, $t1
        sw    $t1, 8($t0)
        lw    $t3, 0($t0)
        lwl   $t4, 1($t0)
        lui   $t5, 0x1234
    1:  j     1b
        nop
        .org  0x100
        .word 0x12345678
  )");
  struct Case {
    const char* name;
    Op op;
    std::function<void(thrice_cosim_retirement&)> corrupt;
    std::string message;  // after the event's place; empty: the record matches
    size_t size = sizeof(thrice_cosim_retirement);
  };
  const Case cases[] = {
      {"rs read wrong", Op::Addu, [](thrice_cosim_retirement& r) { r.rs_value ^= 1; },
       "rs (t0) as read: expected 00000100, found 00000101"},
      {"rt read wrong for a store", Op::Sw, [](thrice_cosim_retirement& r) { r.rt_value = 0; },
       "rt (t1) as read: expected 00000007, found 00000000"},
      {"the load's address", Op::Lw, [](thrice_cosim_retirement& r) { r.load_address += 4; },
       "load address: expected 00000100, found 00000104"},
      {"the load's bytes", Op::Lw, [](thrice_cosim_retirement& r) { r.load_value = 0; },
       "load value: expected 12345678, found 00000000"},
      {"an LWL's size", Op::Lwl, [](thrice_cosim_retirement& r) { r.load_size = 4; },
       "load size: expected 3, found 4"},
      {"a load where there is none", Op::Lui, [](thrice_cosim_retirement& r) { r.load_size = 4; },
       "load size: expected 0, found 4"},
      {"an operand LUI does not read", Op::Lui, [](thrice_cosim_retirement& r) { r.rs_value = 99; }, ""},
      {"a version 3 record has no operands", Op::Addu, [](thrice_cosim_retirement& r) { r.rs_value = 99; }, "",
       THRICE_COSIM_RETIREMENT_V3_SIZE},
  };
  thrice_cosim_config config{};
  config.drives = THRICE_COSIM_DRIVES_ALL & ~THRICE_COSIM_DRIVES_BUS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(image, config);
    Event e = p.next();
    for (int i = 0; i < 20 && e.op != c.op; ++i) {
      ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
      e = p.next();
    }
    ASSERT_EQ(e.op, c.op);
    c.corrupt(p.retirement);
    ASSERT_EQ(p.check(c.size), c.message.empty() ? THRICE_COSIM_OK : THRICE_COSIM_MISMATCH) << p.error();
    if (!c.message.empty()) {
      EXPECT_EQ(p.error(), test::event_where(e) + ": " + c.message);
    }
  }
}

// A snapshot rewinds the kit's checks with the machine: each kind of check
// under way when it was taken (a port byte waiting for the bus, the last
// byte the bus delivered, the cycle a byte is due in, the last event, the
// stall count) gives the same verdict after a restore as it would have at
// the snapshot, whatever happened in between.
TEST(CosimChecks, SnapshotsRewindEveryPendingCheck) {
  // Runs the pair, clocked and with every port byte delivered at once,
  // until `stop` says so after an event's check (or the event before the
  // first port store, with `before_store`).
  struct Run {
    Pair& p;
    std::uint64_t cycle = 0;
    Event last;
    void until(const std::function<bool(const Event&)>& stop) {
      for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(thrice_cosim_clock(p.cosim, ++cycle), THRICE_COSIM_OK) << p.error();
        last = p.next();
        ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
        if (stop(last)) return;
        if (last.stored && last.store_address == 0xFF0) {
          ASSERT_EQ(thrice_cosim_bus_store(p.cosim, 0xFF0, 1, last.store_value), THRICE_COSIM_OK) << p.error();
        }
      }
      FAIL() << "never stopped";
    }
  };
  const auto port_store = [](const Event& e) { return e.stored && e.store_address == 0xFF0; };
  const auto next_is_port_store = [](const Pair& p) {
    Machine ahead = p.core;
    const Event e = ahead.step();
    return e.stored && e.store_address == 0xFF0;
  };
  thrice_cosim_config config{};
  config.drives = THRICE_COSIM_DRIVES_BUS;
  config.stall_cycles = 10;

  struct Case {
    const char* name;
    // Runs to the snapshot; then away from it; then, after the restore,
    // the check whose verdict must be the snapshot's.
    std::function<void(Run&)> to_snapshot, away;
    std::function<thrice_cosim_status(Run&, std::string&)> after;
    thrice_cosim_status status;
    std::function<std::string(const Run&)> message;
  };
  const Case cases[] = {
      {"a byte waiting for the bus is still owed", [&](Run& r) { r.until(port_store); },
       [](Run& r) { ASSERT_EQ(thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value), THRICE_COSIM_OK); },
       [](Run& r, std::string&) { return thrice_cosim_finish(r.p.cosim); }, THRICE_COSIM_MISMATCH,
       [](const Run& r) {
         return test::event_where(r.last) + ": bus: message port (00000ff0) byte " +
                hex8(r.last.store_value).substr(6) + " never reached the bus: not there when the run finished";
       }},
      {"a byte waiting for the bus may come once", [&](Run& r) { r.until(port_store); },
       [](Run& r) {
         ASSERT_EQ(thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value), THRICE_COSIM_OK);
         for (int i = 0; i < 3; ++i) ASSERT_EQ(thrice_cosim_clock(r.p.cosim, ++r.cycle), THRICE_COSIM_OK);
       },
       [](Run& r, std::string&) {
         // In the cycle of its store, as at the snapshot: neither late nor twice.
         const thrice_cosim_status status = thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value);
         return status != THRICE_COSIM_OK ? status : thrice_cosim_finish(r.p.cosim);
       },
       THRICE_COSIM_OK, [](const Run&) { return std::string(); }},
      {"the last byte delivered is still the last",
       [&](Run& r) {
         r.until(port_store);
         ASSERT_EQ(thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value), THRICE_COSIM_OK);
       },
       [&](Run& r) {
         const Event store = r.last;
         r.until([&](const Event& e) { return port_store(e) && e.count > store.count + 20; });
         ASSERT_EQ(thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value), THRICE_COSIM_OK);
         r.last = store;
       },
       [](Run& r, std::string&) { return thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, r.last.store_value); },
       THRICE_COSIM_MISMATCH,
       [](const Run& r) {
         return test::event_where(r.last) + ": bus: message port (00000ff0) byte " +
                hex8(r.last.store_value).substr(6) + " written twice";
       }},
      {"the last event is still the last",
       [&](Run& r) { r.until([&](const Event&) { return next_is_port_store(r.p); }); },
       [&](Run& r) {
         const Event before = r.last;
         r.until([&](const Event& e) { return e.count > before.count + 30; });
         r.last = before;
       },
       [](Run& r, std::string&) { return thrice_cosim_bus_store(r.p.cosim, 0xFF0, 1, 0x4d); }, THRICE_COSIM_MISMATCH,
       [](const Run& r) {
         return test::event_where(r.last) + ": bus: message port (00000ff0) byte 4d came early: the board has stored "
                "no byte there by count " + std::to_string(r.last.count);
       }},
      {"the stall count is the snapshot's", [](Run& r) { r.until([](const Event& e) { return e.count == 5; }); },
       [](Run& r) {
         for (int i = 0; i < 8; ++i) ASSERT_EQ(thrice_cosim_clock(r.p.cosim, ++r.cycle), THRICE_COSIM_OK);
       },
       [](Run& r, std::string& early) {
         // Ten cycles with no retirement are allowed, as from the snapshot.
         for (int i = 0; i < 10; ++i) {
           const thrice_cosim_status status = thrice_cosim_clock(r.p.cosim, ++r.cycle);
           if (status != THRICE_COSIM_OK) {
             early = "the watchdog fired after " + std::to_string(i + 1) + " cycles";
             return status;
           }
         }
         return thrice_cosim_clock(r.p.cosim, ++r.cycle);
       },
       THRICE_COSIM_WATCHDOG,
       [](const Run& r) {
         return "watchdog: no retirement in 10 cycles; the last event was " + test::event_where(r.last);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p(demo_image(), config);
    Run run{p, 0, {}};
    c.to_snapshot(run);
    thrice_cosim_snapshot* snapshot = nullptr;
    ASSERT_EQ(thrice_cosim_snapshot_take(p.cosim, &snapshot), THRICE_COSIM_OK);
    const Machine core_at_snapshot = p.core;
    const std::uint64_t cycle_at_snapshot = run.cycle;
    c.away(run);
    ASSERT_EQ(thrice_cosim_snapshot_restore(p.cosim, snapshot), THRICE_COSIM_OK);
    thrice_cosim_snapshot_free(snapshot);
    p.core = core_at_snapshot;
    run.cycle = cycle_at_snapshot;
    std::string early;
    EXPECT_EQ(c.after(run, early), c.status) << p.error();
    EXPECT_EQ(early, "");
    if (c.status != THRICE_COSIM_OK) {
      EXPECT_EQ(p.error(), c.message(run));
    }
  }
}

// A snapshot belongs to its model for good: not to a model made after that
// one was destroyed, even at the same address.
TEST(CosimChecks, ASnapshotOfADestroyedModelFitsNoOther) {
  const std::vector<std::uint8_t> image = demo_image();
  auto create = [&] {
    thrice_cosim* cosim = nullptr;
    EXPECT_EQ(thrice_cosim_create_from_bytes(image.data(), image.size(), "image.elf", nullptr, 0, &cosim, nullptr, 0),
              THRICE_COSIM_OK);
    return cosim;
  };
  thrice_cosim* first = create();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(thrice_cosim_step(first, nullptr, 0), THRICE_COSIM_OK);
  thrice_cosim_snapshot* snapshot = nullptr;
  ASSERT_EQ(thrice_cosim_snapshot_take(first, &snapshot), THRICE_COSIM_OK);
  const void* address = first;
  thrice_cosim_destroy(first);
  // New models until the allocator gives one the destroyed model's address
  // (it soon does); each refuses the snapshot.
  thrice_cosim* second = create();
  for (int i = 0; i < 64 && static_cast<const void*>(second) != address; ++i) {
    EXPECT_EQ(thrice_cosim_snapshot_restore(second, snapshot), THRICE_COSIM_E_ARGUMENT);
    thrice_cosim_destroy(second);
    second = create();
  }
  std::printf("a new model at the destroyed one's address: %s\n",
              static_cast<const void*>(second) == address ? "yes" : "no");
  EXPECT_EQ(thrice_cosim_snapshot_restore(second, snapshot), THRICE_COSIM_E_ARGUMENT);
  EXPECT_STREQ(thrice_cosim_last_error(second), "snapshot was taken from another handle");
  std::uint32_t pc = 1;
  ASSERT_EQ(thrice_cosim_read_reg(second, THRICE_COSIM_REG_PC, &pc), THRICE_COSIM_OK);
  EXPECT_EQ(pc, 0u);
  // The refusal's message outlives the calls that succeed after it.
  EXPECT_STREQ(thrice_cosim_last_error(second), "snapshot was taken from another handle");
  thrice_cosim_snapshot_free(snapshot);
  thrice_cosim_destroy(second);
}

// The load-delay option gives the model the R3000's load delay, so a core
// that has it matches, and one that interlocks is named at the read in the
// delay slot; with STOP_AT_HAZARD that read is named as the program's
// hazard before anything is compared.
TEST(CosimChecks, LoadDelayAndHazardOptions) {
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the load-delay image";
  const std::vector<std::uint8_t> image = image_from(R"(
        li    $t0, 0x100
        li    $t1, 0x33
        lw    $t1, 0($t0)
        addu  $t2, $t1, $zero      # in the load delay slot
    1:  j     1b
        nop
        .org  0x100
        .word 0x12345678
  )");
  struct Case {
    const char* name;
    std::uint32_t options;  // the model's
    bool core_delays;
    thrice_cosim_status status;  // at the read in the delay slot
    std::string message;
  };
  const Case cases[] = {
      {"both delay", THRICE_COSIM_LOAD_DELAY, true, THRICE_COSIM_OK, ""},
      {"both interlock", 0, false, THRICE_COSIM_OK, ""},
      {"the model delays, the core interlocks", THRICE_COSIM_LOAD_DELAY, false, THRICE_COSIM_MISMATCH,
       "t2: expected 00000033, found 12345678"},
      {"the model interlocks, the core delays", 0, true, THRICE_COSIM_MISMATCH, "t2: expected 12345678, found 00000033"},
      {"a stop at the hazard", THRICE_COSIM_STOP_AT_HAZARD, true, THRICE_COSIM_HAZARD,
       "hazard: count 4 pc 0000000c addu t2,t1,zero: load-delay (reads t1 in the load delay slot of lw t1,0(t0) at "
       "00000008)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thrice_cosim_config config{};
    config.options = c.options;
    Pair p(image, config);
    MachineConfig mc;
    mc.load_delay = c.core_delays;
    p.core = Machine(mc);
    load_into(p.core, load_image(image, "image.elf"));
    for (int i = 0; i < 3; ++i) {
      p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK) << p.error();
    }
    const Event read = p.next();
    ASSERT_EQ(read.pc, 0x0Cu);
    EXPECT_EQ(p.check(), c.status);
    if (c.status == THRICE_COSIM_MISMATCH) {
      EXPECT_EQ(p.error(), test::event_where(read) + ": " + c.message);
    } else if (c.status == THRICE_COSIM_HAZARD) {
      EXPECT_EQ(p.error(), c.message);
      EXPECT_EQ(p.report().substr(0, c.message.size() + 1), c.message + "\n");
    }
  }
}

// The watchdog: a retirement budget, and a limit on cycles with no
// retirement, each reported with the last count and pc.
TEST(CosimChecks, WatchdogStopsASpentBudgetAndAStall) {
  {
    thrice_cosim_config config{};
    config.retire_budget = 50;
    Pair p(demo_image(), config);
    // 49 matching retirements stay within the budget of 50. The next one is just as correct, but
    // it spends the budget, and the check answers WATCHDOG in place of OK.
    for (int i = 0; i < 49; ++i) {
      p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK);
    }
    const Event e = p.next();
    EXPECT_EQ(p.check(), THRICE_COSIM_WATCHDOG);
    EXPECT_EQ(p.error(), "watchdog: the retirement budget of 50 is spent, at " + test::event_where(e));
  }
  {
    thrice_cosim_config config{};
    config.stall_cycles = 10;
    Pair p(demo_image(), config);
    // Declared outside the loop because the watchdog's text names the last event that matched.
    Event e;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(thrice_cosim_clock(p.cosim, i), THRICE_COSIM_OK);
      e = p.next();
      ASSERT_EQ(p.check(), THRICE_COSIM_OK);
    }
    // Ten cycles with no retirement are allowed; the eleventh is not.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(thrice_cosim_clock(p.cosim, 5 + i), THRICE_COSIM_OK);
    // The calls so far are 5 with an event and 10 without, so this one is cycle 16. Time began at
    // 0, which is why time 15 and cycle 16 belong together.
    EXPECT_EQ(thrice_cosim_clock(p.cosim, 15), THRICE_COSIM_WATCHDOG);
    EXPECT_EQ(p.error(), "watchdog: no retirement in 10 cycles; the last event was " + test::event_where(e));
    EXPECT_NE(p.report().find("\n  at simulation time 15, cycle 16\n"), std::string::npos) << p.report();
  }
}

// Bus checks: a correct core's port stores pass over thousands of events;
// each way a port byte can go wrong is named at the store that made it.
TEST(CosimChecks, BusStoresAreCheckedAgainstThePortStream) {
  // Each value is one way for the first message byte to go wrong on the bus. The two unclocked or
  // final cases exist because a lost byte must be noticed without a clock as well.
  enum class Fault { None, Twice, Late, Early, WrongPort, Never, WrongByte, Wide, LostAtEnd, NeverUnclocked };
  struct Case {
    const char* name;
    Fault fault;
    std::string report;  // after the first store's test::event_where() + ": bus: ", or the whole line with a leading '*'
  };
  // The texts hold the placeholders C, K, L and B for counts and cycles known only after the run;
  // they are filled in below the loop.
  const std::vector<Case> cases = {
      {"a correct bus", Fault::None, ""},
      {"written twice", Fault::Twice, "message port (00000ff0) byte 4d written twice"},
      {"a cycle late", Fault::Late, "message port (00000ff0) byte 4d came late: stored at count C in cycle K, on the "
                                    "bus in cycle L"},
      {"a cycle early", Fault::Early, "*: bus: message port (00000ff0) byte 4d came early: the board has stored no "
                                      "byte there by count B"},
      {"the wrong port", Fault::WrongPort,
       "port of byte 4d: expected message port (00000ff0), found console port (0000ffff)"},
      {"never", Fault::Never, "message port (00000ff0) byte 4d never reached the bus"},
      {"the wrong byte", Fault::WrongByte, "message port (00000ff0) byte: expected 4d, found 4e"},
      {"a halfword store", Fault::Wide,
       "*: bus: a 2-byte store at 00000ff0 reached the message port (00000ff0); the board lets only SB write a port"},
      {"never, with no clock passed", Fault::NeverUnclocked,
       "message port (00000ff0) byte 4d never reached the bus: not there 64 retirements later"},
      {"lost at the end", Fault::LostAtEnd, "message port (00000ff0) byte 4d never reached the bus: not there when the "
                                            "run finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thrice_cosim_config config{};
    config.drives = THRICE_COSIM_DRIVES_BUS;
    Pair p(demo_image(), config);
    std::optional<Event> first_store;
    // The last event checked before the first port store. A byte that comes early is reported
    // against it, as the model has gone no further.
    std::optional<Event> before_store;
    std::uint64_t cycle = 0;
    thrice_cosim_status status = THRICE_COSIM_OK;
    // A byte held back by one pass of the loop, to be delivered after the next clock call.
    std::optional<std::uint32_t> late_byte;
    for (int i = 0; i < 5000 && status == THRICE_COSIM_OK; ++i) {
      // The clock runs before the event of its cycle. A lost byte can be discovered in this call,
      // so the status is tested before anything else is done.
      if (c.fault != Fault::NeverUnclocked) status = thrice_cosim_clock(p.cosim, ++cycle);
      if (status != THRICE_COSIM_OK) break;
      if (late_byte) {
        // Delivered one clock after its store. The store was therefore in cycle - 1 and the bus in
        // cycle, which is how K and L are filled in.
        status = thrice_cosim_bus_store(p.cosim, 0xFF0, 1, *late_byte);
        late_byte.reset();
        if (status != THRICE_COSIM_OK) break;
      }
      const Event e = p.next();
      const bool port_store = e.stored && e.store_address == 0xFF0;
      // Worked out before first_store is set on the next line, or no store would count as the
      // first.
      const bool first = port_store && !first_store;
      if (first) first_store = e;
      if (first && c.fault == Fault::Early) {
        // The core has stepped but check() has not run, so the model has not made this store yet
        // and the byte has no counterpart in its stream.
        status = thrice_cosim_bus_store(p.cosim, 0xFF0, 1, e.store_value);
        break;
      }
      status = p.check();
      // With no clock call, the retirement check itself finds the loss, 64 retirements after the
      // store. This mismatch is the expected result and has to leave before the assertion below.
      if (c.fault == Fault::NeverUnclocked && status == THRICE_COSIM_MISMATCH) break;
      ASSERT_EQ(status, THRICE_COSIM_OK) << p.error();
      if (!port_store) {
        if (!first_store) before_store = e;
        continue;
      }
      // Unclocked, the bus delivers nothing at all.
      if (c.fault == Fault::NeverUnclocked) continue;
      if (!first || c.fault == Fault::None) {
        // The normal path: the model has made the store in check(), and the bus delivers the same
        // byte in the same cycle.
        status = thrice_cosim_bus_store(p.cosim, 0xFF0, 1, e.store_value);
        continue;
      }
      switch (c.fault) {
        case Fault::Twice:
          // The first delivery is correct and must pass, so the fault lies in the second alone.
          ASSERT_EQ(thrice_cosim_bus_store(p.cosim, 0xFF0, 1, e.store_value), THRICE_COSIM_OK);
          status = thrice_cosim_bus_store(p.cosim, 0xFF0, 1, e.store_value);
          break;
        case Fault::Late: late_byte = e.store_value; break;
        case Fault::WrongPort: status = thrice_cosim_bus_store(p.cosim, 0xFFFF, 1, e.store_value); break;
        case Fault::Never:
        case Fault::NeverUnclocked: break;
        // The first byte is 4d, so 4e is reported as found.
        case Fault::WrongByte: status = thrice_cosim_bus_store(p.cosim, 0xFF0, 1, e.store_value + 1); break;
        // In a big-endian halfword the byte at the lower address is the upper one, so the shift
        // puts 4d at the port: the halfword is 4d00.
        case Fault::Wide: status = thrice_cosim_bus_store(p.cosim, 0xFF0, 2, e.store_value << 8); break;
        default: break;
      }
      // The run ends right after the lost byte's store.
      if (c.fault == Fault::LostAtEnd) break;
    }
    if (c.fault == Fault::None || c.fault == Fault::LostAtEnd) {
      ASSERT_EQ(status, THRICE_COSIM_OK) << p.error();
      // The end of the run is the last chance to find a byte that is still outstanding. A correct
      // bus has none left and gets OK.
      status = thrice_cosim_finish(p.cosim);
    }
    if (c.fault == Fault::None) {
      EXPECT_EQ(status, THRICE_COSIM_OK) << p.error();
      continue;
    }
    ASSERT_TRUE(first_store);
    ASSERT_EQ(status, THRICE_COSIM_MISMATCH);
    std::string report = c.report;
    // Does nothing when the placeholder is absent, so the four calls below can run for each case
    // without asking which fault it is.
    auto replace = [&](const std::string& from, const std::string& to) {
      const auto at = report.find(from);
      if (at != std::string::npos) report.replace(at, from.size(), to);
    };
    replace("count C", "count " + std::to_string(first_store->count));
    replace("cycle K", "cycle " + std::to_string(cycle - 1));
    replace("cycle L", "cycle " + std::to_string(cycle));
    replace("count B", "count " + std::to_string(first_store->count - 1));
    // A leading '*' marks a text that supplies its own separator and may belong to another event:
    // for the early byte it is the event before the store.
    const std::string expected =
        report[0] == '*' ? test::event_where(c.fault == Fault::Early ? *before_store : *first_store) + report.substr(1)
                         : test::event_where(*first_store) + ": bus: " + report;
    // Only the expected length is compared, so a table entry can leave out the end of a longer
    // report.
    EXPECT_EQ(p.error().substr(0, expected.size()), expected);
  }
}

}  // namespace
}  // namespace thrice
