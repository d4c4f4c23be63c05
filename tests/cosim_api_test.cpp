// The co-simulation C interface: its error paths as a table of calls, and
// the model it gives checked against the machine it wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "thrice/cosim.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

// Runs the co-simulation model through its C interface beside a C++ Machine loaded with the same
// image, and compares status codes, error texts and events. A Handle owns one model for the length
// of a test. The machine steps first, record_of or exception_of turns its event into a record, and
// the check call then moves the model by one event, so both must start from equal settings and
// advance one for one. Corrupted records and bad arguments are fed in the same way, and the text
// from thrice_cosim_last_error is read before another call on that handle can replace it.
struct Handle {
  // A null config works although its full size is passed: sizeof looks at the type and does not
  // follow the pointer. The result is tested with EXPECT because the ASSERT macros return from the
  // function, which a constructor does not permit, so a failed creation is reported and the test
  // goes on.
  Handle(const thrice_cosim_config* config = nullptr) {
    char message[256];
    const auto status = thrice_cosim_create_from_file(test::image_path().c_str(), config, sizeof *config, &cosim,
                                                      message, sizeof message);
    EXPECT_EQ(status, THRICE_COSIM_OK) << message;
  }
  // Ends the model with the test scope. Copying is deleted below because two Handles with one
  // pointer would destroy the same model twice.
  ~Handle() { thrice_cosim_destroy(cosim); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The initializer runs before the constructor body, so the pointer is already null when its
  // address goes to the create call.
  thrice_cosim* cosim = nullptr;
};

std::vector<std::uint8_t> image_bytes() { return test::read_file_bytes(test::image_path()); }

// The record a correct core would report for a machine's retired event.
thrice_cosim_retirement record_of(const Event& e, const Machine& m) {
  // Zeroed fields carry meaning: gpr_index 0 reports that no register was written and store_size 0
  // that nothing was stored. An event whose destination is not a general register therefore leaves
  // both gpr fields at 0.
  thrice_cosim_retirement r{};
  r.pc = e.pc;
  r.word = e.word;
  // The comma joins both assignments into one statement, so the if governs the index and the value
  // together.
  if (e.dest == Dest::Gpr) r.gpr_index = e.dest_index, r.gpr_value = e.dest_value;
  // HI and LO come from the machine and not from the event, so the record has to be built after
  // the step that made the event and before the next one.
  r.hi = m.hi();
  r.lo = m.lo();
  if (e.stored) r.store_size = e.store_size, r.store_address = e.store_address, r.store_value = e.store_value;
  return r;
}

thrice_cosim_exception exception_of(const Event& e) {
  return {e.pc, static_cast<std::uint32_t>(e.exc), e.epc, e.cause, e.badvaddr, 0, 0, 0};
}

TEST(CosimApi, VersionOfHeaderAndLibraryAgree) {
  // The function answers for the library that was linked, the constant for the header this test
  // was compiled with.
  EXPECT_EQ(thrice_cosim_version(), THRICE_COSIM_VERSION);
  EXPECT_TRUE(THRICE_COSIM_LIBRARY_FITS());
}

// Each call that fails: its status, and the message it leaves.
TEST(CosimApi, EveryErrorIsACodeWithAMessage) {
  struct Case {
    const char* name;
    std::function<thrice_cosim_status(thrice_cosim*, std::string& message)> call;
    thrice_cosim_status status;
    std::string message;
  };
  const std::vector<std::uint8_t> bytes = image_bytes();
  auto create_file = [](const char* path, const thrice_cosim_config* config, size_t size, std::string& message) {
    char text[256] = "unchanged";
    thrice_cosim* out = reinterpret_cast<thrice_cosim*>(&text);
    const auto status = thrice_cosim_create_from_file(path, config, size, &out, text, sizeof text);
    EXPECT_EQ(out, nullptr);
    thrice_cosim_destroy(out);
    message = text;
    return status;
  };
  const thrice_cosim_config config{};
  thrice_cosim_config reserved{};
  reserved.reserved = 1;
  const thrice_cosim_retirement retirement{};
  const thrice_cosim_exception exception{};
  thrice_cosim_event event{};
  std::uint32_t value = 0;
  std::uint8_t buffer[8] = {};
  size_t length = 0;

  const std::vector<Case> cases = {
      {"missing file",
       [&](thrice_cosim*, std::string& m) { return create_file("no-such.elf", nullptr, 0, m); },
       THRICE_COSIM_E_IMAGE, "no-such.elf: cannot open: No such file or directory"},
      {"null path", [&](thrice_cosim*, std::string& m) { return create_file(nullptr, nullptr, 0, m); },
       THRICE_COSIM_E_ARGUMENT, "path is null"},
      {"config size",
       [&](thrice_cosim*, std::string& m) {
         return create_file(test::image_path().c_str(), &config, sizeof config - 4, m);
       },
       THRICE_COSIM_E_STRUCT_SIZE, "config struct is 36 bytes, this library's is 40 (version 1's 16)"},
      {"config drives",
       [&](thrice_cosim*, std::string& m) {
         thrice_cosim_config unknown{};
         unknown.drives = 0x180;
         return create_file(test::image_path().c_str(), &unknown, sizeof unknown, m);
       },
       THRICE_COSIM_E_ARGUMENT, "config drives has unknown bits 00000180"},
      {"config options",
       [&](thrice_cosim*, std::string& m) {
         thrice_cosim_config unknown{};
         unknown.options = 0x18;
         return create_file(test::image_path().c_str(), &unknown, sizeof unknown, m);
       },
       THRICE_COSIM_E_ARGUMENT, "config options has unknown bits 00000018"},
      {"config reserved",
       [&](thrice_cosim*, std::string& m) {
         return create_file(test::image_path().c_str(), &reserved, sizeof reserved, m);
       },
       THRICE_COSIM_E_ARGUMENT, "config reserved field is not 0"},
      {"bytes not ELF",
       [&](thrice_cosim*, std::string& m) {
         char text[256];
         thrice_cosim* out = nullptr;
         const auto status = thrice_cosim_create_from_bytes(bytes.data(), 10, "core.elf", nullptr, 0, &out, text,
                                                            sizeof text);
         m = text;
         return status;
       },
       THRICE_COSIM_E_IMAGE, "core.elf: "},
      {"null bytes",
       [&](thrice_cosim*, std::string& m) {
         char text[256];
         thrice_cosim* out = nullptr;
         const auto status = thrice_cosim_create_from_bytes(nullptr, 10, "x", nullptr, 0, &out, text, sizeof text);
         m = text;
         return status;
       },
       THRICE_COSIM_E_ARGUMENT, "bytes is null"},
      {"null out",
       [&](thrice_cosim*, std::string& m) {
         char text[256];
         const auto status =
             thrice_cosim_create_from_file(test::image_path().c_str(), nullptr, 0, nullptr, text, sizeof text);
         m = text;
         return status;
       },
       THRICE_COSIM_E_ARGUMENT, "out is null"},
      {"null handle",
       [&](thrice_cosim*, std::string& m) {
         m = thrice_cosim_last_error(nullptr);
         return thrice_cosim_step(nullptr, &event, sizeof event);
       },
       THRICE_COSIM_E_ARGUMENT, "handle is null"},
      {"event size", [&](thrice_cosim* c, std::string&) { return thrice_cosim_step(c, &event, 8); },
       THRICE_COSIM_E_STRUCT_SIZE, "event struct is 8 bytes, this library's is 80 (version 2's 72)"},
      {"null record",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_check_retirement(c, nullptr, 0, nullptr, 0); },
       THRICE_COSIM_E_ARGUMENT, "record is null"},
      {"retirement size",
       [&](thrice_cosim* c, std::string&) {
         return thrice_cosim_check_retirement(c, &retirement, sizeof retirement + 4, nullptr, 0);
       },
       THRICE_COSIM_E_STRUCT_SIZE, "retirement struct is 84 bytes, this library's is 80 (version 3's 60, version 2's 56, version 1's 36)"},
      {"gpr index out of range",
       [&](thrice_cosim* c, std::string&) {
         thrice_cosim_retirement r{};
         r.gpr_index = 60;
         return thrice_cosim_check_retirement(c, &r, sizeof r, nullptr, 0);
       },
       THRICE_COSIM_E_ARGUMENT, "gpr_index 60 is not a register (0-31)"},
      {"gpr index out of range, version 1 record",
       [&](thrice_cosim* c, std::string&) {
         thrice_cosim_retirement r{};
         r.gpr_index = 32;
         return thrice_cosim_check_retirement(c, &r, THRICE_COSIM_RETIREMENT_V1_SIZE, nullptr, 0);
       },
       THRICE_COSIM_E_ARGUMENT, "gpr_index 32 is not a register (0-31)"},
      {"bus store without bus checks",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_bus_store(c, 0xFF0, 1, 0x41); },
       THRICE_COSIM_E_ARGUMENT, "bus checks need THRICE_COSIM_DRIVES_BUS in the config"},
      {"exception size",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_check_exception(c, &exception, 4, nullptr, 0); },
       THRICE_COSIM_E_STRUCT_SIZE, "exception struct is 4 bytes, this library's is 32 (version 2's 24, version 1's 20)"},
      {"register index", [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_reg(c, 35, &value); },
       THRICE_COSIM_E_ARGUMENT, "no register 35"},
      {"null register value", [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_reg(c, 1, nullptr); },
       THRICE_COSIM_E_ARGUMENT, "value is null"},
      {"register write index", [&](thrice_cosim* c, std::string&) { return thrice_cosim_write_reg(c, 99, 1); },
       THRICE_COSIM_E_ARGUMENT, "no register 99"},
      {"cop0 index", [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_cop0(c, 32, &value); },
       THRICE_COSIM_E_ARGUMENT, "no cop0 register 32"},
      {"cop0 write index", [&](thrice_cosim* c, std::string&) { return thrice_cosim_write_cop0(c, 40, 0); },
       THRICE_COSIM_E_ARGUMENT, "no cop0 register 40"},
      {"read beyond RAM",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_memory(c, 0xFFEC, buffer, 8); },
       THRICE_COSIM_E_ADDRESS, "8 bytes at 0000ffec are not all RAM"},
      {"read the message port",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_memory(c, 0xFF0, buffer, 1); },
       THRICE_COSIM_E_ADDRESS, "1 bytes at 00000ff0 are not all RAM"},
      {"write over a port",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_write_memory(c, 0xFEC, buffer, 8); },
       THRICE_COSIM_E_ADDRESS, "8 bytes at 00000fec are not all RAM"},
      {"null memory buffer",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_memory(c, 0, nullptr, 4); },
       THRICE_COSIM_E_ARGUMENT, "bytes is null"},
      {"port number",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_port(c, 2, 0, nullptr, 0, &length); },
       THRICE_COSIM_E_ARGUMENT, "no port 2"},
      {"null port length",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_read_port(c, 0, 0, nullptr, 0, nullptr); },
       THRICE_COSIM_E_ARGUMENT, "length is null"},
      {"null snapshot out",
       [&](thrice_cosim* c, std::string&) { return thrice_cosim_snapshot_take(c, nullptr); },
       THRICE_COSIM_E_ARGUMENT, "out is null"},
      {"null snapshot", [&](thrice_cosim* c, std::string&) { return thrice_cosim_snapshot_restore(c, nullptr); },
       THRICE_COSIM_E_ARGUMENT, "snapshot is null"},
      {"snapshot of another handle",
       [&](thrice_cosim* c, std::string&) {
         Handle other;
         thrice_cosim_snapshot* snapshot = nullptr;
         EXPECT_EQ(thrice_cosim_snapshot_take(other.cosim, &snapshot), THRICE_COSIM_OK);
         const auto status = thrice_cosim_snapshot_restore(c, snapshot);
         thrice_cosim_snapshot_free(snapshot);
         return status;
       },
       THRICE_COSIM_E_ARGUMENT, "snapshot was taken from another handle"},
      {"snapshot from before a reset",
       [&](thrice_cosim* c, std::string&) {
         thrice_cosim_snapshot* snapshot = nullptr;
         EXPECT_EQ(thrice_cosim_snapshot_take(c, &snapshot), THRICE_COSIM_OK);
         EXPECT_EQ(thrice_cosim_reset(c), THRICE_COSIM_OK);
         const auto status = thrice_cosim_snapshot_restore(c, snapshot);
         thrice_cosim_snapshot_free(snapshot);
         return status;
       },
       THRICE_COSIM_E_ARGUMENT, "snapshot was taken before the last reset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    std::string message;
    EXPECT_EQ(c.call(h.cosim, message), c.status);
    if (message.empty()) message = thrice_cosim_last_error(h.cosim);
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    // A failed call leaves the model where it was, and a call that
    // succeeds after it leaves its message.
    const std::string failed = thrice_cosim_last_error(h.cosim);
    thrice_cosim_event first{};
    EXPECT_EQ(thrice_cosim_step(h.cosim, &first, sizeof first), THRICE_COSIM_OK);
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(thrice_cosim_last_error(h.cosim), failed);
  }
}

// A correct core's records match, through interrupts; the events the model
// reports are the machine's.
TEST(CosimApi, RecordsOfTheMachineMatchThroughInterrupts) {
  thrice_cosim_config config{};
  config.reset_status = cop0::kStatusIEc;
  // Machine and model need the same Status and tick, or their interrupts would fall at different
  // events and correct records would be rejected.
  config.tick = 97;
  Handle h(&config);
  MachineConfig machine_config;
  machine_config.reset_status = cop0::kStatusIEc;
  machine_config.tick = 97;
  Machine m(machine_config);
  load_into(m, load_image_file(test::image_path()));
  std::uint64_t exceptions = 0;
  for (int i = 0; i < 20000; ++i) {
    // The machine leads by one event and the check brings the model level, so there has to be
    // exactly one check per step.
    const Event e = m.step();
    thrice_cosim_event got{};
    thrice_cosim_status status;
    if (e.kind == Event::Kind::Retired) {
      const thrice_cosim_retirement r = record_of(e, m);
      // The model steps, compares the record and copies its own event into got, which the lines
      // below hold against the machine's.
      status = thrice_cosim_check_retirement(h.cosim, &r, sizeof r, &got, sizeof got);
      EXPECT_EQ(got.kind, THRICE_COSIM_RETIRED);
    } else {
      ++exceptions;
      const thrice_cosim_exception x = exception_of(e);
      status = thrice_cosim_check_exception(h.cosim, &x, sizeof x, &got, sizeof got);
      EXPECT_EQ(got.kind, THRICE_COSIM_EXCEPTION);
      EXPECT_EQ(got.exc_code, static_cast<std::uint32_t>(e.exc));
    }
    // Fatal, because after the first divergence each later comparison would only repeat it.
    ASSERT_EQ(status, THRICE_COSIM_OK) << thrice_cosim_last_error(h.cosim);
    ASSERT_EQ(got.count, e.count);
    ASSERT_EQ(got.pc, e.pc);
  }
  // Guards the test itself: without interrupts the loop would pass while exercising retirements
  // alone.
  EXPECT_GT(exceptions, 100u);
}

// The first differing field of a record, named with the board's
// instruction, the expected and the found value.
std::string hex8(std::uint32_t value) {
  // Eight digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// "count N pc P insn W (disassembly)": the board's event a report is about.
std::string where(const Event& e) {
  // Rebuilds the library's text from the machine's event. The pc goes to the disassembler too,
  // since jump and branch targets depend on where the instruction sits.
  return "count " + std::to_string(e.count) + " pc " + hex8(e.pc) + " insn " + hex8(e.word) + " (" +
         disassemble(e.word, e.pc).text() + ")";
}

// Each case replays the image with correct records up to the first event of its op, spoils one
// field of that record and expects a report on that field. Everything before it must match, which
// ties the report to the right event.
TEST(CosimApi, MismatchNamesTheFirstDifferingField) {
  struct Case {
    const char* name;
    Op op;  // the first event of this op is the one broken
    // Edits a record that is otherwise correct. For the first JAL, taking 4 from the value turns
    // the expected link address pc + 8 into pc + 4, the address of the delay slot.
    std::function<void(thrice_cosim_retirement&)> change;
    // A result that starts with a colon is the field part alone, and the loop puts where(e) in
    // front of it. Any other result is the complete line.
    std::function<std::string(const Event&)> report;
  };
  // The reset code's `ori sp,zero,0xfff0` is the second instruction; the
  // first JAL calls main, the first SW is main's.
  const std::vector<Case> cases = {
      {"pc", Op::Ori, [](auto& r) { r.pc += 4; },
       [](const Event&) {
         // The record's pc is 4 + 4 = 8, while the model expected 4.
         return "count 2 pc 00000004 insn 341dfff0 (ori sp,zero,0xfff0): pc: expected 00000004, found 00000008";
       }},
      {"word", Op::Ori, [](auto& r) { r.word ^= 1; },
       [](const Event&) {
         return "count 2 pc 00000004 insn 341dfff0 (ori sp,zero,0xfff0): insn: expected 341dfff0, found 341dfff1";
       }},
      {"register", Op::Ori, [](auto& r) { r.gpr_index = 28; },
       [](const Event&) {
         // The word 341dfff0 names register 29, sp, as its target; 28 is gp.
         return "count 2 pc 00000004 insn 341dfff0 (ori sp,zero,0xfff0): register written: expected sp, found gp";
       }},
      {"no register", Op::Ori, [](auto& r) { r.gpr_index = 0; },
       [](const Event&) {
         // Index 0 is reported as "none" and not as the zero register, because a record without a
         // gpr_written flag uses 0 for no write.
         return "count 2 pc 00000004 insn 341dfff0 (ori sp,zero,0xfff0): register written: expected sp, found none";
       }},
      {"value", Op::Jal, [](auto& r) { r.gpr_value -= 4; },
       [](const Event& e) { return where(e) + ": ra: expected " + hex8(e.pc + 8) + ", found " + hex8(e.pc + 4); }},
      {"hi", Op::Jal, [](auto& r) { r.hi ^= 1; },
       [](const Event&) { return std::string(": hi: expected 00000000, found 00000001"); }},
      {"lo", Op::Jal, [](auto& r) { r.lo ^= 2; },
       [](const Event&) { return std::string(": lo: expected 00000000, found 00000002"); }},
      {"store size", Op::Sw, [](auto& r) { r.store_size = 2; },
       [](const Event& e) { return where(e) + ": store size: expected 4, found 2"; }},
      {"store address", Op::Sw, [](auto& r) { r.store_address += 4; },
       [](const Event& e) {
         return where(e) + ": store address: expected " + hex8(e.store_address) + ", found " +
                hex8(e.store_address + 4);
       }},
      {"store value", Op::Sw, [](auto& r) { r.store_value ^= 0x100; },
       [](const Event& e) {
         // XOR with 0x100 flips one bit, so expected and found differ whatever value the program
         // stores.
         return where(e) + ": store value: expected " + hex8(e.store_value) + ", found " +
                hex8(e.store_value ^ 0x100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h;
    Machine m;
    load_into(m, load_image_file(test::image_path()));
    for (;;) {
      const Event e = m.step();
      // Ends the otherwise endless loop when the image does not contain the op.
      ASSERT_LT(e.count, 100000u) << "no " << mnemonic(c.op) << " in the image";
      thrice_cosim_retirement r = record_of(e, m);
      const bool broken = e.op == c.op;
      if (broken) c.change(r);
      // A null event with size 0 is accepted: the caller wants the verdict and no copy of the
      // event.
      const auto status = thrice_cosim_check_retirement(h.cosim, &r, sizeof r, nullptr, 0);
      if (!broken) {
        ASSERT_EQ(status, THRICE_COSIM_OK) << thrice_cosim_last_error(h.cosim);
        continue;
      }
      EXPECT_EQ(status, THRICE_COSIM_MISMATCH);
      const std::string report = c.report(e);
      const std::string found = thrice_cosim_last_error(h.cosim);
      // Reports given as ": field..." name only the field part.
      if (report[0] == ':') {
        EXPECT_EQ(found, where(e) + report);
      } else {
        EXPECT_EQ(found, report);
      }
      // Later records would be checked against a model that has already reported a mismatch, so
      // the case ends at the first one.
      break;
    }
  }
}

// An interrupt the core's environment raises: the model takes it at the
// next boundary where IEc is 1, and a core that disagrees is named.
TEST(CosimApi, RaisedInterruptIsTakenAndCheckedLikeTheCores) {
  thrice_cosim_config config{};
  config.reset_status = cop0::kStatusIEc;
  Handle h(&config);
  // Up to the first boundary where the next instruction sits in a delay
  // slot, so that the interrupt's EPC must name the branch.
  MachineConfig interrupts_on;
  interrupts_on.reset_status = cop0::kStatusIEc;
  Machine m(interrupts_on);
  load_into(m, load_image_file(test::image_path()));
  while (!m.in_delay_slot()) {
    m.step();
    ASSERT_EQ(thrice_cosim_step(h.cosim, nullptr, 0), THRICE_COSIM_OK);
  }
  std::uint32_t pc = 0;
  ASSERT_EQ(thrice_cosim_read_reg(h.cosim, THRICE_COSIM_REG_PC, &pc), THRICE_COSIM_OK);
  ASSERT_EQ(pc, m.pc());
  ASSERT_EQ(thrice_cosim_raise_interrupt(h.cosim), THRICE_COSIM_OK);
  std::uint32_t cause = 0;
  ASSERT_EQ(thrice_cosim_read_cop0(h.cosim, cop0::kCause, &cause), THRICE_COSIM_OK);
  EXPECT_NE(cause & cop0::kCauseIP2, 0u);

  thrice_cosim_snapshot* before = nullptr;
  ASSERT_EQ(thrice_cosim_snapshot_take(h.cosim, &before), THRICE_COSIM_OK);
  thrice_cosim_event e{};
  ASSERT_EQ(thrice_cosim_step(h.cosim, &e, sizeof e), THRICE_COSIM_OK);
  EXPECT_EQ(e.kind, THRICE_COSIM_EXCEPTION);
  EXPECT_EQ(e.exc_code, static_cast<std::uint32_t>(ExcCode::Int));
  EXPECT_EQ(e.count, m.counters().instructions);
  EXPECT_EQ(e.pc, pc);
  EXPECT_EQ(e.epc, pc - 4);
  EXPECT_EQ(e.cause, cop0::kCauseBD);
  ASSERT_EQ(thrice_cosim_snapshot_restore(h.cosim, before), THRICE_COSIM_OK);

  const std::string at = "count " + std::to_string(e.count) + " pc " + hex8(pc) + " exception Int at insn " +
                         hex8(e.word) + " (" + disassemble(e.word, pc).text() + "): ";
  const thrice_cosim_exception wrong_epc{e.pc, e.exc_code, e.pc, e.cause, e.badvaddr, 0, 0, 0};
  EXPECT_EQ(thrice_cosim_check_exception(h.cosim, &wrong_epc, sizeof wrong_epc, nullptr, 0), THRICE_COSIM_MISMATCH);
  EXPECT_EQ(thrice_cosim_last_error(h.cosim), at + "c0_epc: expected " + hex8(pc - 4) + ", found " + hex8(pc));

  ASSERT_EQ(thrice_cosim_snapshot_restore(h.cosim, before), THRICE_COSIM_OK);
  thrice_cosim_retirement retired{};
  retired.pc = e.pc;
  EXPECT_EQ(thrice_cosim_check_retirement(h.cosim, &retired, sizeof retired, nullptr, 0), THRICE_COSIM_MISMATCH);
  EXPECT_EQ(thrice_cosim_last_error(h.cosim), at + "event: expected exception Int c0_epc=" + hex8(pc - 4) +
                                                  " c0_cause=80000000, found retirement of 00000000 at " + hex8(pc));
  thrice_cosim_snapshot_free(before);
}

// The port streams, read back and through the callback, equal the
// machine's; a snapshot restored drops the bytes stored since and the
// model retraces its events.
TEST(CosimApi, PortStreamsSnapshotsAndReset) {
  Handle h;
  std::vector<std::uint8_t> called;
  // Registered before the first step, so that the collected bytes can equal the whole stream. The
  // lambda captures nothing, which lets it convert to a C function pointer; the vector reaches it
  // through user.
  ASSERT_EQ(thrice_cosim_set_port_callback(
                h.cosim,
                [](void* user, uint32_t port, uint8_t byte) {
                  if (port == THRICE_COSIM_PORT_MESSAGE) static_cast<std::vector<std::uint8_t>*>(user)->push_back(byte);
                },
                &called),
            THRICE_COSIM_OK);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(thrice_cosim_step(h.cosim, nullptr, 0), THRICE_COSIM_OK);
  size_t length = 0;
  // A null buffer of size 0 asks for the stream's length alone. The second read then fetches the
  // bytes into a vector of that size.
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, 0, nullptr, 0, &length), THRICE_COSIM_OK);
  // The checks below take the first 11 bytes and the last 2, so the stream has to be long enough
  // for both.
  ASSERT_GT(length, 20u);
  std::vector<std::uint8_t> message(length);
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, 0, message.data(), message.size(), &length),
            THRICE_COSIM_OK);
  EXPECT_EQ(message, called);
  EXPECT_EQ(std::string(message.begin(), message.begin() + 11), "Mult by 3\r\n");
  std::uint8_t tail[4] = {};
  // Two bytes remain from this offset although the buffer holds four. length again receives the
  // length of the whole stream, not the number of bytes copied, and the later checks rely on that.
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, length - 2, tail, sizeof tail, &length),
            THRICE_COSIM_OK);
  EXPECT_EQ(tail[0], message[length - 2]);
  EXPECT_EQ(tail[1], message[length - 1]);

  thrice_cosim_snapshot* saved = nullptr;
  ASSERT_EQ(thrice_cosim_snapshot_take(h.cosim, &saved), THRICE_COSIM_OK);
  std::vector<thrice_cosim_event> first;
  for (int i = 0; i < 2000; ++i) {
    thrice_cosim_event e{};
    ASSERT_EQ(thrice_cosim_step(h.cosim, &e, sizeof e), THRICE_COSIM_OK);
    first.push_back(e);
  }
  size_t grown = 0;
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, 0, nullptr, 0, &grown), THRICE_COSIM_OK);
  // Without new bytes in these 2000 events, the length check after the restore would prove
  // nothing.
  EXPECT_GT(grown, length);
  ASSERT_EQ(thrice_cosim_snapshot_restore(h.cosim, saved), THRICE_COSIM_OK);
  // The replay below works from the model's restored state and no longer needs the snapshot.
  thrice_cosim_snapshot_free(saved);
  size_t restored = 0;
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, 0, nullptr, 0, &restored), THRICE_COSIM_OK);
  EXPECT_EQ(restored, length);
  // The same 2000 events must come again with equal counts, addresses and results, which shows
  // that the restore covered the execution state as well as the port stream.
  for (const thrice_cosim_event& want : first) {
    thrice_cosim_event e{};
    ASSERT_EQ(thrice_cosim_step(h.cosim, &e, sizeof e), THRICE_COSIM_OK);
    ASSERT_EQ(e.count, want.count);
    ASSERT_EQ(e.pc, want.pc);
    ASSERT_EQ(e.dest_value, want.dest_value);
  }

  // Goes further back than the snapshot: the stream is empty, and the next step is count 1 at
  // address 0.
  ASSERT_EQ(thrice_cosim_reset(h.cosim), THRICE_COSIM_OK);
  ASSERT_EQ(thrice_cosim_read_port(h.cosim, THRICE_COSIM_PORT_MESSAGE, 0, nullptr, 0, &length), THRICE_COSIM_OK);
  EXPECT_EQ(length, 0u);
  thrice_cosim_event e{};
  ASSERT_EQ(thrice_cosim_step(h.cosim, &e, sizeof e), THRICE_COSIM_OK);
  EXPECT_EQ(e.count, 1u);
  EXPECT_EQ(e.pc, 0u);
}

// Registers and memory, written and read back, and a model made from the
// image's bytes that runs as the one made from its file.
TEST(CosimApi, RegistersMemoryAndImageBytes) {
  const std::vector<std::uint8_t> bytes = image_bytes();
  thrice_cosim* cosim = nullptr;
  char message[128];
  ASSERT_EQ(thrice_cosim_create_from_bytes(bytes.data(), bytes.size(), "demo", nullptr, 0, &cosim, message,
                                           sizeof message),
            THRICE_COSIM_OK)
      << message;
  struct Reg {
    std::uint32_t index, value;
  };
  for (const Reg r : {Reg{8, 0x12345678}, Reg{THRICE_COSIM_REG_HI, 7}, Reg{THRICE_COSIM_REG_LO, 9}}) {
    ASSERT_EQ(thrice_cosim_write_reg(cosim, r.index, r.value), THRICE_COSIM_OK);
    std::uint32_t back = 0;
    ASSERT_EQ(thrice_cosim_read_reg(cosim, r.index, &back), THRICE_COSIM_OK);
    EXPECT_EQ(back, r.value);
  }
  // The write is accepted and has no effect. Starting zero at 1 shows that the read really
  // delivered the 0.
  ASSERT_EQ(thrice_cosim_write_reg(cosim, 0, 5), THRICE_COSIM_OK);
  std::uint32_t zero = 1;
  ASSERT_EQ(thrice_cosim_read_reg(cosim, 0, &zero), THRICE_COSIM_OK);
  EXPECT_EQ(zero, 0u);
  ASSERT_EQ(thrice_cosim_write_cop0(cosim, cop0::kEpc, 0x40), THRICE_COSIM_OK);
  std::uint32_t epc = 0, prid = 0;
  ASSERT_EQ(thrice_cosim_read_cop0(cosim, cop0::kEpc, &epc), THRICE_COSIM_OK);
  ASSERT_EQ(thrice_cosim_read_cop0(cosim, cop0::kPrid, &prid), THRICE_COSIM_OK);
  EXPECT_EQ(epc, 0x40u);
  EXPECT_EQ(prid, 0x200u);

  // Big-endian, as the machine fetches it: the bytes form the word 2402002a, with register 2 as
  // target and 0x2a = 42 as the immediate.
  const std::uint8_t code[] = {0x24, 0x02, 0x00, 0x2a};  // addiu v0,zero,42
  ASSERT_EQ(thrice_cosim_write_memory(cosim, 0x8000, code, sizeof code), THRICE_COSIM_OK);
  std::uint8_t back[4] = {};
  ASSERT_EQ(thrice_cosim_read_memory(cosim, 0x8000, back, sizeof back), THRICE_COSIM_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), std::vector<std::uint8_t>(code, code + 4));
  // Writing the PC moves the next fetch, so the following step runs the instruction just stored in
  // memory.
  ASSERT_EQ(thrice_cosim_write_reg(cosim, THRICE_COSIM_REG_PC, 0x8000), THRICE_COSIM_OK);
  thrice_cosim_event e{};
  ASSERT_EQ(thrice_cosim_step(cosim, &e, sizeof e), THRICE_COSIM_OK);
  EXPECT_EQ(e.pc, 0x8000u);
  EXPECT_EQ(e.dest, THRICE_COSIM_DEST_GPR);
  EXPECT_EQ(e.dest_index, 2u);
  EXPECT_EQ(e.dest_value, 42u);
  thrice_cosim_destroy(cosim);
}

}  // namespace
}  // namespace thrice
