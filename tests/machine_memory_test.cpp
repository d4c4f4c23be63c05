// The bus as the program sees it: RAM edges, the two write-only byte ports,
// the holes with no memory, code that rewrites itself, and the limits and
// sink that stop a run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/asm.h"
#include "support/twin.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kMain = 0x400;
constexpr unsigned kV0 = 2, kA0 = 4, kA1 = 5, kT0 = 8, kT1 = 9, kT2 = 10;

// Records every port byte; asks the machine to stop once it holds
// `stop_at` bytes or more (never when 0).
class RecordingSink : public PortSink {
 public:
  bool port_byte(Port port, std::uint8_t byte) override {
    bytes.emplace_back(port, byte);
    if (on_byte) on_byte();
    return stop_at == 0 || bytes.size() < stop_at;
  }
  std::string stream(Port port) const {
    std::string out;
    for (const auto& [p, b] : bytes) {
      if (p == port) out += static_cast<char>(b);
    }
    return out;
  }
  std::vector<std::pair<Port, std::uint8_t>> bytes;
  std::size_t stop_at = 0;
  std::function<void()> on_byte;
};

class Ports : public AsmTest {};

TEST_F(Ports, ByteStoresReachTheirStreamInOrder) {
  Machine m;
  RecordingSink sink;
  m.set_sink(&sink);
  test::load_program(m,
                     "  ori $v0, $zero, 0x48\n"
                     "  sb $v0, 0xff0($zero)\n"  // message port
                     "  lui $v0, 0x1234\n"
                     "  ori $v0, $v0, 0x5661\n"
                     "  sb $v0, 0($a1)\n"         // console port: the low byte only
                     "  ori $v0, $zero, 0x69\n"
                     "  sb $v0, 0xff0($zero)\n"
                     "  ori $v0, $zero, 0x0a\n"
                     "  sb $v0, 0($a0)\n"
                     "  ori $v0, $zero, 0x62\n"
                     "  sb $v0, 0($a1)\n",
                     kMain);
  m.set_pc(kMain);
  m.set_reg(kA0, board::kMsgPort);
  m.set_reg(kA1, board::kConsolePort);
  EXPECT_EQ(m.run_to(11), StopReason::InstructionLimit);
  const std::vector<std::pair<Port, std::uint8_t>> expected = {
      {Port::Message, 'H'}, {Port::Console, 'a'}, {Port::Message, 'i'}, {Port::Message, '\n'}, {Port::Console, 'b'}};
  EXPECT_EQ(sink.bytes, expected);
  EXPECT_EQ(sink.stream(Port::Message), "Hi\n");
  EXPECT_EQ(m.counters().exceptions_total(), 0u);
}

// One access at the address in $a0, with RAM around the ports filled with
// a pattern: either it raises DBE and changes nothing, or it completes.
struct AccessCase {
  std::string insn;
  std::uint32_t address;
  bool faults;
};

void run_access_cases(const std::vector<AccessCase>& cases) {
  std::vector<std::string> lines;
  for (const AccessCase& c : cases) lines.push_back(c.insn);
  const std::vector<std::uint32_t> words = test::assemble_words(lines);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const AccessCase& c = cases[i];
    SCOPED_TRACE(c.insn + " at " + std::to_string(c.address));
    Machine m;
    RecordingSink sink;
    m.set_sink(&sink);
    const std::array<std::uint8_t, 4> low = {0xA0, 0xA1, 0xA2, 0xA3}, top = {0xC0, 0xC1, 0xC2, 0xC3};
    const std::array<std::uint8_t, 3> beside_port = {0xB1, 0xB2, 0xB3};
    ASSERT_TRUE(m.write_memory(board::kMsgPort - 4, low));
    ASSERT_TRUE(m.write_memory(board::kMsgPort + 1, beside_port));
    ASSERT_TRUE(m.write_memory(board::kRamEnd - 4, top));
    test::write_words(m, kMain, {words[i]});
    m.set_pc(kMain);
    m.set_reg(kA0, c.address);
    m.set_reg(kA1, 0x5A5A5A5A);
    m.set_reg(kV0, 0x77777777);
    const test::TranslatorTwin twin(m);
    const Event e = m.step();
    twin.expect_same(m);
    if (c.faults) {
      EXPECT_EQ(e.kind, Event::Kind::Exception);
      EXPECT_EQ(e.exc, ExcCode::DBE);
      EXPECT_EQ(m.reg(kV0), 0x77777777u);
      EXPECT_TRUE(sink.bytes.empty());
      std::array<std::uint8_t, 4> after{};
      std::array<std::uint8_t, 3> after_beside{};
      ASSERT_TRUE(m.read_memory(board::kMsgPort - 4, after));
      EXPECT_EQ(after, low);
      ASSERT_TRUE(m.read_memory(board::kMsgPort + 1, after_beside));
      EXPECT_EQ(after_beside, beside_port);
      ASSERT_TRUE(m.read_memory(board::kRamEnd - 4, after));
      EXPECT_EQ(after, top);
    } else {
      EXPECT_EQ(e.kind, Event::Kind::Retired);
    }
  }
}

TEST_F(Ports, LoadsThatWouldReadAPortByteRaiseDbe) {
  run_access_cases({
      {"lb $v0, 0($a0)", board::kMsgPort, true},
      {"lbu $v0, 0($a0)", board::kMsgPort, true},
      {"lh $v0, 0($a0)", board::kMsgPort, true},
      {"lhu $v0, 0($a0)", board::kMsgPort, true},
      {"lw $v0, 0($a0)", board::kMsgPort, true},
      {"lwl $v0, 0($a0)", board::kMsgPort, true},      // reads 0xFF0-0xFF3
      {"lwr $v0, 0($a0)", board::kMsgPort, true},      // reads 0xFF0
      {"lwr $v0, 0($a0)", board::kMsgPort + 3, true},  // reads 0xFF0-0xFF3
      {"lb $v0, 0($a0)", board::kConsolePort, true},
      {"lbu $v0, 0($a0)", board::kConsolePort, true},
      {"lhu $v0, 0($a0)", board::kConsolePort - 1, true},
      {"lwl $v0, 0($a0)", board::kConsolePort - 3, true},
      {"lwr $v0, 0($a0)", board::kConsolePort, true},
      // Neighbours of the message port are RAM. LWL and LWR read only the
      // bytes they merge.
      {"lb $v0, 0($a0)", board::kMsgPort + 1, false},
      {"lw $v0, 0($a0)", board::kMsgPort - 4, false},
      {"lwl $v0, 0($a0)", board::kMsgPort + 1, false},  // reads 0xFF1-0xFF3
      {"lwr $v0, 0($a0)", board::kMsgPort - 1, false},  // reads 0xFEC-0xFEF
      {"lwl $v0, 0($a0)", board::kMsgPort - 1, false},  // reads 0xFEF
  });
}

TEST_F(Ports, WidenedStoresToAPortRaiseDbe) {
  run_access_cases({
      {"sh $a1, 0($a0)", board::kMsgPort, true},
      {"sw $a1, 0($a0)", board::kMsgPort, true},
      {"swl $a1, 0($a0)", board::kMsgPort, true},      // writes 0xFF0-0xFF3
      {"swr $a1, 0($a0)", board::kMsgPort, true},      // writes 0xFF0 alone
      {"swr $a1, 0($a0)", board::kMsgPort + 3, true},  // writes 0xFF0-0xFF3
      {"sh $a1, 0($a0)", board::kConsolePort - 1, true},
      {"swl $a1, 0($a0)", board::kConsolePort, true},  // writes 0xFFFF alone
      {"swl $a1, 0($a0)", board::kConsolePort - 3, true},
      {"swr $a1, 0($a0)", board::kConsolePort, true},
      {"sb $a1, 0($a0)", board::kMsgPort, false},
      {"sb $a1, 0($a0)", board::kConsolePort, false},
      {"swl $a1, 0($a0)", board::kMsgPort + 1, false},  // writes 0xFF1-0xFF3
      {"swr $a1, 0($a0)", board::kMsgPort - 1, false},  // writes 0xFEC-0xFEF
  });
}

TEST_F(Ports, AddressesWithoutMemoryRaiseDbe) {
  run_access_cases({
      {"lb $v0, 0($a0)", board::kStackTop, true},
      {"lw $v0, 0($a0)", board::kStackTop, true},
      {"lbu $v0, 0($a0)", board::kConsolePort - 1, true},
      {"sb $a1, 0($a0)", board::kStackTop, true},
      {"sb $a1, 0($a0)", board::kConsolePort - 1, true},
      {"sw $a1, 0($a0)", 0x00010000, true},
      {"lw $v0, 0($a0)", 0x00010000, true},
      {"lw $v0, 0($a0)", 0xFFFFFFFC, true},
      {"sw $a1, 0($a0)", 0x0000FFF4, true},
      {"lwl $v0, 0($a0)", board::kRamEnd - 1, false},  // the last RAM byte
      {"lw $v0, 0($a0)", board::kRamEnd - 4, false},
      {"sh $a1, 0($a0)", board::kRamEnd - 2, false},
      {"sb $a1, 0($a0)", board::kRamEnd - 1, false},
  });
}

// Fetching the word that holds the message port, or anything at or above
// STACK_TOP, raises IBE with EPC at the address; BadVAddr stays.
TEST_F(Ports, FetchWithoutMemoryRaisesIbe) {
  for (std::uint32_t pc : {board::kMsgPort, board::kStackTop, board::kStackTop + 12, 0x00010000u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(pc);
    Machine m;
    m.set_cop0(cop0::kBadVAddr, 0x1234);
    m.set_pc(pc);
    const test::TranslatorTwin twin(m);
    const Event e = m.step();
    twin.expect_same(m);
    EXPECT_EQ(e.kind, Event::Kind::Exception);
    EXPECT_EQ(e.exc, ExcCode::IBE);
    EXPECT_EQ(e.epc, pc);
    EXPECT_EQ(e.word, 0u);
    EXPECT_EQ(m.cop0(cop0::kBadVAddr), 0x1234u);
  }
}

TEST_F(Ports, RunningIntoThePortWordRaisesIbe) {
  for (std::uint32_t start : {board::kMsgPort - 8, board::kRamEnd - 8}) {
    SCOPED_TRACE(start);
    Machine m;
    test::load_program(m, "addiu $v0, $v0, 1\naddiu $v0, $v0, 1\n", start);
    m.set_pc(start);
    const test::TranslatorTwin twin(m);
    EXPECT_EQ(m.step().kind, Event::Kind::Retired);
    EXPECT_EQ(m.step().kind, Event::Kind::Retired);
    const Event e = m.step();
    twin.expect_same(m);
    EXPECT_EQ(e.exc, ExcCode::IBE);
    EXPECT_EQ(e.epc, start + 8);
    EXPECT_EQ(m.reg(kV0), 2u);
  }
}

TEST(DirectAccess, WriteAndReadMemoryTouchOnlyRam) {
  Machine m;
  const std::array<std::uint8_t, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(m.write_memory(board::kMsgPort - 4, bytes));  // covers the port
  std::array<std::uint8_t, 4> back{};
  ASSERT_TRUE(m.read_memory(board::kMsgPort - 4, back));
  EXPECT_EQ(back, (std::array<std::uint8_t, 4>{}));  // nothing written
  EXPECT_FALSE(m.read_memory(board::kMsgPort, back));
  EXPECT_TRUE(m.write_memory(board::kRamEnd - 4, std::span(bytes).first(4)));
  EXPECT_FALSE(m.write_memory(board::kRamEnd - 2, std::span(bytes).first(4)));
  EXPECT_FALSE(m.write_memory(board::kConsolePort, std::span(bytes).first(1)));
  EXPECT_FALSE(m.read_memory(0x00010000, back));
  EXPECT_FALSE(m.read_memory(0xFFFFFFFE, back));
}

class SelfModifying : public AsmTest {};

// A loop runs its first instruction, then a store rewrites it; the second
// pass runs the new instruction.
TEST_F(SelfModifying, StoreIntoCodeTakesEffectOnNextFetch) {
  struct Case {
    std::string patch;
    std::uint32_t expected_v0;  // 1 from the first pass, then the new instruction
  };
  const std::vector<Case> cases = {
      {"sw $t0, 0($a1)", 1 + 100},    // addiu $v0, $v0, 100
      {"sb $t1, 3($a1)", 1 + 0x10},   // the immediate's low byte
      {"sh $t2, 2($a1)", 1 + 0x203},  // the whole immediate
      {"swr $t0, 3($a1)", 1 + 100},   // all four bytes
      {"swl $t0, 0($a1)", 1 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch);
    Machine m;
    test::load_program(m,
                       "1: addiu $v0, $v0, 1\n"
                       "   beq $s0, $zero, 1b\n" +
                           c.patch +
                           "\n"  // in the delay slot, right before the refetch
                           "   ori $s0, $zero, 1\n"
                           "   ori $s0, $zero, 1\n",
                       kMain);
    const std::vector<std::uint32_t> patched = test::assemble_words({"addiu $v0, $v0, 100"});
    m.set_pc(kMain);
    m.set_reg(kA1, kMain);
    m.set_reg(kT0, patched[0]);
    m.set_reg(kT1, 0x10);
    m.set_reg(kT2, 0x203);
    m.set_reg(16, 0);
    m.run_to(3);  // first pass: addiu, beq, patch
    EXPECT_EQ(m.pc(), kMain);
    m.set_reg(16, 1);  // fall through on the second pass
    m.run_to(4);
    EXPECT_EQ(m.reg(kV0), c.expected_v0);
  }
}

TEST_F(SelfModifying, WriteMemoryReplacesDecodedCode) {
  Machine m;
  test::load_program(m, "addiu $v0, $v0, 1\n", kMain);
  m.set_pc(kMain);
  m.step();
  test::write_words(m, kMain, test::assemble_words({"addiu $v0, $v0, 100"}));
  m.set_pc(kMain);
  m.step();
  EXPECT_EQ(m.reg(kV0), 101u);
}

class Limits : public AsmTest {
 protected:
  // Prints "abc" on the message port in an endless loop, counting passes
  // in $v0.
  void load_printer(Machine& m) {
    test::load_program(m,
                       "1: ori $t0, $zero, 0x61\n"
                       "   sb $t0, 0xff0($zero)\n"
                       "   ori $t0, $zero, 0x62\n"
                       "   sb $t0, 0xff0($zero)\n"
                       "   ori $t0, $zero, 0x63\n"
                       "   sb $t0, 0xff0($zero)\n"
                       "   beq $zero, $zero, 1b\n"
                       "   addiu $v0, $v0, 1\n",
                       kMain);
    m.set_pc(kMain);
  }
};

// The sink's false stops the run once the storing instruction retires; a
// later run resumes with the next instruction.
TEST_F(Limits, SinkStopsTheRunAfterTheStore) {
  for (bool observed : {false, true}) {
    SCOPED_TRACE(observed);
    Machine m;
    RecordingSink sink;
    sink.stop_at = 2;
    m.set_sink(&sink);
    load_printer(m);
    Observer* observer = nullptr;
    struct Null : Observer {
      void on_event(const Event&) override {}
    } null;
    if (observed) observer = &null;
    EXPECT_EQ(m.run({}, observer), StopReason::SinkStop);
    EXPECT_EQ(m.counters().instructions, 4u);
    EXPECT_EQ(m.pc(), kMain + 16);
    EXPECT_EQ(sink.stream(Port::Message), "ab");
    EXPECT_EQ(m.run({}, observer), StopReason::SinkStop);
    EXPECT_EQ(m.counters().instructions, 6u);
    EXPECT_EQ(sink.stream(Port::Message), "abc");
  }
}

TEST_F(Limits, UntilIsAnAbsoluteRetiredCount) {
  Machine m;
  load_printer(m);
  EXPECT_EQ(m.run(RunLimits{7}), StopReason::InstructionLimit);
  EXPECT_EQ(m.counters().instructions, 7u);
  EXPECT_EQ(m.run(RunLimits{7}), StopReason::InstructionLimit);
  EXPECT_EQ(m.counters().instructions, 7u);
  EXPECT_EQ(m.run_to(3), StopReason::InstructionLimit);
  EXPECT_EQ(m.counters().instructions, 7u);
  EXPECT_EQ(m.run_to(1000), StopReason::InstructionLimit);
  EXPECT_EQ(m.counters().instructions, 1000u);
  EXPECT_EQ(m.reg(kV0), 125u);
}

// An event budget counts instructions and exceptions alike, so it ends a
// run in which nothing ever retires, on the fast path and the observed one.
TEST_F(Limits, EventBudgetCountsRetirementsAndExceptions) {
  struct NullObserver : Observer {
    void on_event(const Event&) override {}
  } observer;
  for (Observer* watching : {static_cast<Observer*>(nullptr), static_cast<Observer*>(&observer)}) {
    {
      Machine m;
      load_printer(m);
      RunLimits limits;
      limits.events = 10;
      EXPECT_EQ(m.run(limits, watching), StopReason::EventLimit);
      EXPECT_EQ(m.counters().instructions, 10u);
      EXPECT_EQ(m.run(limits, watching), StopReason::EventLimit);  // a budget per run
      EXPECT_EQ(m.counters().instructions, 20u);
    }
    {
      MachineConfig config;
      config.recurring_faults = {RecurringFault{ExcCode::Bp, board::kExceptionVector}};
      Machine m(config);
      load_printer(m);
      m.set_pc(board::kExceptionVector);
      RunLimits limits;
      limits.events = 1000;
      EXPECT_EQ(m.run(limits, watching), StopReason::EventLimit);
      EXPECT_EQ(m.counters().instructions, 0u);
      EXPECT_EQ(m.counters().exceptions[static_cast<std::size_t>(ExcCode::Bp)], 1000u);
    }
  }
}

// The stop flag is polled every few thousand steps.
TEST_F(Limits, StopFlagEndsTheRunSoon) {
  constexpr std::uint64_t kSoon = 10000;
  {
    Machine m;
    load_printer(m);
    std::atomic<bool> stop{true};
    RunLimits limits;
    limits.stop = &stop;
    EXPECT_EQ(m.run(limits), StopReason::StopRequested);
    EXPECT_LE(m.counters().instructions, kSoon);
  }
  {
    Machine m;
    RecordingSink sink;
    std::atomic<bool> stop{false};
    sink.on_byte = [&] {
      if (sink.bytes.size() == 3000) stop = true;
    };
    m.set_sink(&sink);
    load_printer(m);
    RunLimits limits;
    limits.stop = &stop;
    EXPECT_EQ(m.run(limits), StopReason::StopRequested);
    EXPECT_GE(sink.bytes.size(), 3000u);
    EXPECT_LE(m.counters().instructions, 3000 / 3 * 8 + kSoon);
  }
  {
    // A fault that recurs at the vector itself retires nothing at all; the
    // flag still ends the run.
    MachineConfig config;
    config.recurring_faults = {RecurringFault{ExcCode::Bp, board::kExceptionVector}};
    Machine m(config);
    load_printer(m);
    m.set_pc(board::kExceptionVector);
    std::atomic<bool> stop{false};
    RunLimits limits;
    limits.stop = &stop;
    StopReason reason = StopReason::InstructionLimit;
    std::thread run([&] { reason = m.run(limits); });
    stop = true;
    run.join();
    EXPECT_EQ(reason, StopReason::StopRequested);
    EXPECT_EQ(m.counters().instructions, 0u);
  }
}

// The bus's page map against the plain rule, byte by byte: a byte is RAM
// when it lies below the end of RAM and no port sits on it; a byte store
// reaches a port exactly at a port's address. Every address of the space
// and past it, for access lengths within a page, across pages and wider.
TEST(BusMap, AgreesWithTheDeviceTableAtEveryAddress) {
  const auto byte_is_ram = [](std::uint64_t b) {
    if (b >= board::kRamEnd) return false;
    for (const Device& d : Bus::kDevices) {
      if (d.address == b) return false;
    }
    return true;
  };
  for (const std::uint32_t length : {1u, 2u, 3u, 4u, 16u, 17u, 64u, 4096u}) {
    for (std::uint32_t address = 0; address < 0x10010; ++address) {
      bool expected = true;
      for (std::uint64_t b = address; b < std::uint64_t{address} + length; ++b) expected = expected && byte_is_ram(b);
      ASSERT_EQ(Bus::is_ram(address, length), expected) << std::hex << "address 0x" << address << " length " << length;
    }
  }
  for (const std::uint32_t address : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_FALSE(Bus::is_ram(address, 1));
    EXPECT_FALSE(Bus::is_ram(address, 4));
  }
  EXPECT_TRUE(Bus::is_ram(0, board::kMsgPort));
  EXPECT_FALSE(Bus::is_ram(0, board::kMsgPort + 1));
  for (std::uint32_t address = 0; address < 0x10010; ++address) {
    const Device* device = Bus::store_device(address, kStoreByte);
    const Device* expected = nullptr;
    for (const Device& d : Bus::kDevices) {
      if (d.address == address) expected = &d;
    }
    ASSERT_EQ(device, expected) << std::hex << "address 0x" << address;
    ASSERT_EQ(Bus::store_device(address, kStoreWide), nullptr) << std::hex << "address 0x" << address;
  }
}

}  // namespace
}  // namespace thrice
