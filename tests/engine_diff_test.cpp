// The engines against each other: the same program and configuration on
// the interpreter and on translated code must give the same state at every
// checkpoint and the same port bytes, with the same retired counts. On a
// difference the test names the first count at which the two disagree and
// the instruction the interpreter runs there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/twin.h"
#include "support/process.h"
#include "thrice/bytes.h"
#include "thrice/board.h"
#include "thrice/hex.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

// Every byte with the count of the instruction that stored it. A sink that
// batches takes them through port_bytes; `stop_after` asks to stop at that
// many bytes.
class RecordingSink final : public PortSink {
 public:
  RecordingSink(const Machine& machine, bool batches, std::uint64_t stop_after)
      : machine_(machine), batches_(batches), stop_after_(stop_after) {}

  bool port_byte(Port port, std::uint8_t byte) override {
    bytes.push_back(PortByte{machine_.counters().instructions + 1, port, byte});
    return bytes.size() < stop_after_;
  }
  std::uint64_t quiet_bytes() const override {
    if (!batches_ || bytes.size() >= stop_after_) return 0;
    return stop_after_ - bytes.size() - 1;
  }
  bool port_bytes(std::span<const PortByte> batch) override {
    bytes.insert(bytes.end(), batch.begin(), batch.end());
    return bytes.size() < stop_after_;
  }
  // The bytes beside the records must be the records' own, and the
  // message-only flag true exactly when no console byte is among them.
  bool port_batch(std::span<const PortByte> records, std::string_view text, bool message_only) override {
    bool console = false;
    bool same_text = text.size() == records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
      console = console || records[i].port() == Port::Console;
      same_text = same_text && static_cast<std::uint8_t>(text[i]) == records[i].byte();
    }
    EXPECT_TRUE(same_text) << "a batch's bytes differ from its records at count " << records.front().count();
    EXPECT_EQ(message_only, !console) << "a batch's message-only flag is wrong at count " << records.front().count();
    return port_bytes(records);
  }

  std::vector<PortByte> bytes;

 private:
  const Machine& machine_;
  bool batches_;
  std::uint64_t stop_after_;
};

// A program: words at addresses, or a loaded image, and where it starts.
struct Program {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> code;
  const LoadedImage* image = nullptr;
  std::uint32_t entry = 0;
};

struct Run {
  Machine machine;
  RecordingSink sink;
  // Unless a test asks for a warm-up of its own, code is translated the
  // first time it runs, so that every pass of a program tests the
  // translator.
  Run(const Program& program, MachineConfig config, Engine engine, bool batches, std::uint64_t stop_after)
      : machine((config.engine = engine,
                 config.translate_after = config.translate_after == MachineConfig{}.translate_after
                                              ? std::uint8_t{1}
                                              : config.translate_after,
                 config)),
        sink(machine, batches, stop_after) {
    if (program.image != nullptr) load_into(machine, *program.image);
    for (const auto& [address, words] : program.code) {
      for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint8_t bytes[4];
        store_be32(bytes, words[i]);
        EXPECT_TRUE(machine.write_memory(address + static_cast<std::uint32_t>(4 * i), bytes));
      }
    }
    machine.set_pc(program.entry);
    machine.set_sink(&sink);
  }
};

std::string describe_bytes(const std::vector<PortByte>& bytes) {
  std::ostringstream out;
  for (const PortByte& b : bytes) out << b.count() << ':' << static_cast<int>(b.port()) << ':' << int{b.byte()} << ' ';
  return out.str();
}

bool same(const Run& a, const Run& b) {
  return test::describe_state(a.machine) == test::describe_state(b.machine) && test::ram_bytes(a.machine) == test::ram_bytes(b.machine) &&
         describe_bytes(a.sink.bytes) == describe_bytes(b.sink.bytes);
}

struct Limits {
  std::uint64_t step = 1000;       // instructions between checkpoints
  std::uint64_t checkpoints = 20;
  std::uint64_t events = 0;        // a step budget for each leg, for code that may retire nothing
  std::uint64_t stop_after = std::numeric_limits<std::uint64_t>::max();  // port bytes
};

// What the differential runs of this process compared, printed at the end
// of each test that adds to it.
struct Tally {
  std::uint64_t programs = 0;
  std::uint64_t schedules = 0;      // program and configuration pairs run on both engines
  std::uint64_t instructions = 0;   // retired by each engine, summed over the schedules
  void print(const char* what) const {
    std::printf("%s: %llu programs, %llu schedules, %llu instructions per engine compared\n", what,
                static_cast<unsigned long long>(programs), static_cast<unsigned long long>(schedules),
                static_cast<unsigned long long>(instructions));
  }
};
Tally tally;

// Programs per random test: a few in CI; THRICE_DIFF_PROGRAMS=N for a long
// run (the seeds go on from the same start, so a long run includes CI's).
std::uint32_t program_count(std::uint32_t ci) {
  const char* text = std::getenv("THRICE_DIFF_PROGRAMS");
  if (text == nullptr || *text == '\0') return ci;
  return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// Runs both engines leg by leg; the first leg after which they differ is
// then searched count by count from fresh machines for the first
// instruction after which they disagree.
void expect_same(const Program& program, const MachineConfig& config, const Limits& limits, bool batches) {
  Run interp(program, config, Engine::Interpreter, batches, limits.stop_after);
  Run jit(program, config, Engine::Jit, batches, limits.stop_after);
  for (std::uint64_t leg = 1; leg <= limits.checkpoints; ++leg) {
    const RunLimits until{leg * limits.step, nullptr, limits.events};
    const StopReason a = interp.machine.run(until);
    const StopReason b = jit.machine.run(until);
    if (a == b && same(interp, jit)) {
      if (leg == limits.checkpoints) {
        ++tally.schedules;
        tally.instructions += interp.machine.counters().instructions;
      }
      continue;
    }

    const std::uint64_t from = (leg - 1) * limits.step;
    std::uint64_t lo = from, hi = leg * limits.step;
    while (lo + 1 < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      Run x(program, config, Engine::Interpreter, batches, limits.stop_after);
      Run y(program, config, Engine::Jit, batches, limits.stop_after);
      x.machine.run(RunLimits{mid, nullptr, 0});
      y.machine.run(RunLimits{mid, nullptr, 0});
      (same(x, y) ? lo : hi) = mid;
    }
    Run x(program, config, Engine::Interpreter, batches, limits.stop_after);
    Run y(program, config, Engine::Jit, batches, limits.stop_after);
    x.machine.run(RunLimits{lo, nullptr, 0});
    y.machine.run(RunLimits{hi, nullptr, 0});
    std::uint32_t word = 0;
    std::uint8_t bytes[4] = {};
    if (x.machine.read_memory(x.machine.pc(), bytes)) word = load_be32(bytes);
    Run z(program, config, Engine::Interpreter, batches, limits.stop_after);
    z.machine.run(RunLimits{hi, nullptr, 0});
    FAIL() << "engines differ in the leg to " << leg * limits.step << " (stops: " << stop_reason_name(a) << " / "
           << stop_reason_name(b) << "); first at the instruction retiring as number " << hi << ", at pc 0x"
           << std::hex << x.machine.pc() << std::dec << ": " << disassemble(word, x.machine.pc()).text()
           << "\n interp: " << test::describe_state(z.machine) << "\n jit:    " << test::describe_state(y.machine)
           << "\n interp bytes: " << z.sink.bytes.size() << ", jit bytes: " << y.sink.bytes.size();
  }
}

// Encodings, built from the fields, so that the test shares no encoder
// with the code under test.
constexpr std::uint32_t r_type(unsigned funct, unsigned rs, unsigned rt, unsigned rd, unsigned shamt = 0) {
  return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
constexpr std::uint32_t i_type(unsigned opcode, unsigned rs, unsigned rt, std::uint32_t imm) {
  return opcode << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

// The registers random code reads and writes; s0-s2 hold bases, k0/k1
// belong to the handler.
constexpr unsigned kS0 = 16, kS1 = 17, kS2 = 18, kK0 = 26, kK1 = 27;
constexpr std::uint32_t kCode = 0x1000, kData = 0x2000, kCodeWords = 192;

// The handler resumes after the victim for an exception, at it for an
// interrupt: mfc0 k0,cause; andi k0,k0,0x7c; mfc0 k1,epc; bne k0,zero,+2;
// nop; jr k1; rfe; addiu k1,k1,4; jr k1; rfe.
std::vector<std::uint32_t> handler() {
  return {
      0x401A6800, i_type(0x0C, kK0, kK0, 0x7C), 0x401B7000, i_type(0x05, kK0, 0, 3), 0,
      r_type(0x08, kK1, 0, 0), 0x42000010, i_type(0x09, kK1, kK1, 4), r_type(0x08, kK1, 0, 0), 0x42000010,
  };
}

// t8 and t9 hold instruction words for stores into code: one the
// translator takes, one it leaves to the interpreter. Random code reads
// them but never writes them.
constexpr unsigned kT8 = 24, kT9 = 25;
constexpr std::uint32_t kTranslatedWord = i_type(0x09, 8, 8, 1);          // addiu t0, t0, 1
constexpr std::uint32_t kInterpretedWord = 0x40000000 | 9u << 16 | 13u << 11;  // mfc0 t1, cause

// What the generator put at each index, so that stores into code can aim
// at the words that matter: the slot after a branch, a word left to the
// interpreter.
enum class Word : std::uint8_t { Plain, Branch, Interpreted, CodeStore };

struct Generated {
  std::uint32_t word;
  Word kind;
};

// A store of one width into code word `target` through base $0 (an
// absolute address), through s2 (the code's first word) or through a base
// register loaded with its address just before; `rt` holds the value.
std::uint32_t code_store(std::mt19937& rng, std::uint32_t target, unsigned rt) {
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  static constexpr unsigned kWidths[] = {0x28, 0x29, 0x2B, 0x2A, 0x2E};  // sb, sh, sw, swl, swr
  const unsigned opcode = kWidths[pick(5)];
  const std::uint32_t within = opcode == 0x2B ? 0 : opcode == 0x29 ? 2 * pick(2) : pick(4);
  if (pick(2) == 0) return i_type(opcode, 0, rt, kCode + 4 * target + within);
  return i_type(opcode, kS2, rt, 4 * target + within);
}

unsigned code_value(std::mt19937& rng, unsigned any) {
  switch (rng() % 4) {
    case 0: return kT8;
    case 1: return kT9;
    default: return any;
  }
}

Generated random_instruction(std::mt19937& rng, std::uint32_t index) {
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  auto reg = [&] { return 1 + pick(15); };  // at .. t7
  auto any_reg = [&] { const std::uint32_t r = pick(18); return r < 16 ? r : 24 + (r - 16); };  // also zero, t8, t9
  auto plain = [](std::uint32_t word) { return Generated{word, Word::Plain}; };
  static constexpr unsigned kAlu[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B,
                                      0x04, 0x06, 0x07, 0x10, 0x12, 0x11, 0x13, 0x18, 0x19, 0x1A, 0x1B};
  static constexpr unsigned kImm[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  static constexpr unsigned kLoads[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
  static constexpr unsigned kStores[] = {0x28, 0x29, 0x2A, 0x2B, 0x2E};
  const std::uint32_t roll = pick(100);
  if (roll < 28) return plain(r_type(kAlu[pick(std::size(kAlu))], any_reg(), any_reg(), reg()));
  if (roll < 35) return plain(r_type(pick(3) == 0 ? 0x00 : 0x02 + pick(2), 0, any_reg(), reg(), pick(32)));
  if (roll < 48) return plain(i_type(kImm[pick(std::size(kImm))], any_reg(), reg(), rng()));
  if (roll < 58) {
    // Mostly the data area; now and then any register at all as the base
    // ($0 too: an absolute address), or a misaligned or wild offset.
    switch (pick(8)) {
      case 0: return plain(i_type(kLoads[pick(std::size(kLoads))], pick(32), reg(), rng()));
      case 1: return plain(i_type(kLoads[pick(std::size(kLoads))], 0, reg(), kData + pick(256)));
      default:
        return plain(i_type(kLoads[pick(std::size(kLoads))], kS0, reg(), pick(8) == 0 ? rng() : pick(64) * (1 + pick(2))));
    }
  }
  if (roll < 65) {
    switch (pick(8)) {
      case 0: return plain(i_type(kStores[pick(std::size(kStores))], pick(32), any_reg(), rng()));
      case 1: return plain(i_type(kStores[pick(std::size(kStores))], 0, any_reg(), kData + pick(256)));
      default: return plain(i_type(kStores[pick(std::size(kStores))], kS0, any_reg(), pick(8) == 0 ? rng() : pick(64)));
    }
  }
  if (roll < 71) {
    // Port bytes: the message port (absolute and through a base), the
    // console, and a halfword at the port now and then (a bus error).
    switch (pick(4)) {
      case 0: return plain(i_type(0x28, 0, any_reg(), board::kMsgPort));
      case 1: return plain(i_type(0x28, kS1, any_reg(), board::kConsolePort - board::kMsgPort));
      case 2: return plain(i_type(0x28, kS1, any_reg(), 0));
      default: return plain(i_type(0x29, kS1, any_reg(), 0));
    }
  }
  if (roll < 77) {
    // Into the code itself: a word just ahead, likely in the same block, or
    // one behind, likely in a block already run; more are aimed later.
    const std::int32_t reach = pick(2) == 0 ? 1 + static_cast<std::int32_t>(pick(6)) : -1 - static_cast<std::int32_t>(pick(48));
    const auto target = static_cast<std::uint32_t>(
        std::clamp<std::int32_t>(static_cast<std::int32_t>(index) + reach, 4, static_cast<std::int32_t>(kCodeWords) - 2));
    return {code_store(rng, target, code_value(rng, any_reg())), Word::CodeStore};
  }
  if (roll < 90) {
    // Branches within the program, forwards and backwards.
    const std::int32_t offset = static_cast<std::int32_t>(pick(24)) - 12;
    const std::uint32_t target = static_cast<std::uint32_t>(std::clamp<std::int32_t>(
        static_cast<std::int32_t>(index) + 1 + offset, 0, static_cast<std::int32_t>(kCodeWords) - 1));
    const auto imm = static_cast<std::uint32_t>(static_cast<std::int32_t>(target) - static_cast<std::int32_t>(index) - 1);
    auto branch = [](std::uint32_t word) { return Generated{word, Word::Branch}; };
    switch (pick(9)) {
      case 0: return branch(i_type(0x04, any_reg(), any_reg(), imm));
      case 1: return branch(i_type(0x05, any_reg(), any_reg(), imm));
      case 2: return branch(i_type(0x06, any_reg(), 0, imm));
      case 3: return branch(i_type(0x07, any_reg(), 0, imm));
      case 4: return branch(i_type(0x01, any_reg(), pick(2), imm));
      case 5: return branch(i_type(0x01, any_reg(), 0x10 + pick(2), imm));
      case 6: return branch((0x02u + pick(2)) << 26 | ((kCode >> 2) + target));
      case 7: return branch(r_type(0x09, kS2, 0, pick(2) ? 31 : reg()));  // jalr to the code's first word
      default: return branch(r_type(0x08, kS2, 0, 0));
    }
  }
  // What the translator leaves to the interpreter: traps, reserved
  // encodings, coprocessor 1, partial words, coprocessor 0.
  auto interpreted = [](std::uint32_t word) { return Generated{word, Word::Interpreted}; };
  switch (pick(12)) {
    case 10: {
      // Coprocessor 0 with any rs, rd (but Status, which would leave the
      // handler in user mode) and low bits: MFC0, MTC0, RFE and the
      // reserved encodings among them.
      std::uint32_t rd = pick(32);
      if (rd == cop0::kStatus) rd = cop0::kCause;
      return interpreted(0x40000000 | pick(32) << 21 | reg() << 16 | rd << 11 | pick(64));
    }
    case 11: return interpreted(i_type(0x30 + 8 * pick(2), kS0, reg(), pick(16)));  // lwc0, swc0
    case 0: return interpreted(0x0000000C);                           // syscall
    case 1: return interpreted(0x0000000D);                           // break
    case 2: return interpreted(0xFC000000);                           // reserved
    case 3: return interpreted(0x44000000 | reg() << 16);             // mfc1
    case 4: return interpreted(i_type(0x22 + 4 * pick(2), kS0, reg(), pick(16)));  // lwl, lwr
    case 5: return interpreted(i_type(0x2A + 4 * pick(2), kS0, reg(), pick(16)));  // swl, swr
    case 6: return interpreted(0x40800000 | reg() << 16 | cop0::kEpc << 11);      // mtc0 epc
    case 7: return interpreted(0x42000001 + pick(2) * 0x00E00000);  // tlbr; cop0 with rs = 7
    default: return interpreted(0x40000000 | reg() << 16 | cop0::kCause << 11);  // mfc0 cause
  }
}

Program random_program(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  Program p;
  p.code.push_back({board::kExceptionVector, handler()});
  std::vector<Generated> code;
  // The bases first: s0 the data area, s1 the message port, s2 the code;
  // then the two words for stores into code.
  code.push_back({i_type(0x0F, 0, kS0, kData >> 16), Word::Plain});
  code.push_back({i_type(0x0D, kS0, kS0, kData & 0xFFFF), Word::Plain});
  code.push_back({i_type(0x09, 0, kS1, board::kMsgPort), Word::Plain});
  code.push_back({i_type(0x09, 0, kS2, kCode), Word::Plain});
  code.push_back({i_type(0x0F, 0, kT8, kTranslatedWord >> 16), Word::Plain});
  code.push_back({i_type(0x0D, kT8, kT8, kTranslatedWord & 0xFFFF), Word::Plain});
  code.push_back({i_type(0x0F, 0, kT9, kInterpretedWord >> 16), Word::Plain});
  code.push_back({i_type(0x0D, kT9, kT9, kInterpretedWord & 0xFFFF), Word::Plain});
  constexpr std::uint32_t kPrologue = 8;
  while (code.size() < kCodeWords) code.push_back(random_instruction(rng, static_cast<std::uint32_t>(code.size())));
  std::vector<std::uint32_t> interpreted;
  for (std::uint32_t i = kPrologue; i < kCodeWords; ++i) {
    if (code[i].kind == Word::Interpreted) interpreted.push_back(i);
  }
  // Stores aimed at the words that are easy to get wrong: into the delay
  // slot of the branch that follows (from before it, or from the slot into
  // itself), and into words left to the interpreter.
  for (std::uint32_t i = kPrologue + 1; i + 2 < kCodeWords; ++i) {
    if (code[i].kind != Word::Branch || pick(3) != 0) continue;
    if (pick(2) == 0) {
      code[i - 1] = {code_store(rng, i + 1, code_value(rng, kT8)), Word::CodeStore};
    } else {
      code[i + 1] = {code_store(rng, i + 1 + pick(2), code_value(rng, kT9)), Word::CodeStore};
    }
  }
  for (std::uint32_t i = kPrologue; i < kCodeWords && !interpreted.empty(); ++i) {
    if (code[i].kind != Word::CodeStore || pick(3) != 0) continue;
    code[i].word = code_store(rng, interpreted[pick(static_cast<std::uint32_t>(interpreted.size()))],
                              code_value(rng, kT8));
  }
  std::vector<std::uint32_t> words;
  for (const Generated& g : code) words.push_back(g.word);
  // The last word loops back, so the program never runs off its end.
  words.back() = (0x02u << 26) | (kCode >> 2);
  p.code.push_back({kCode, words});
  std::vector<std::uint32_t> data(64);
  for (std::uint32_t& w : data) w = rng();
  p.code.push_back({kData, data});
  p.entry = kCode;
  return p;
}

TEST(EngineDiff, JitIsBuiltWhereTheBuildSaysSo) {
  MachineConfig config;
  config.engine = Engine::Jit;
  EXPECT_EQ(Machine(config).engine(), jit_available() ? Engine::Jit : Engine::Interpreter);
  config.engine = Engine::Interpreter;
  EXPECT_EQ(Machine(config).engine(), Engine::Interpreter);
}

// Random programs with every kind of instruction, under interrupts and
// injected faults, port sinks that batch and ones that do not, and a sink
// that stops the run part way.
TEST(EngineDiff, RandomProgramsAgree) {
  struct Case {
    const char* name;
    std::uint64_t tick;
    std::uint32_t status;
    bool batches;
    std::uint64_t stop_after;
    bool faults;
    bool load_delay = false;
    // Runs started at an address before the translator takes it (see Run).
    std::uint8_t translate_after = MachineConfig{}.translate_after;
  };
  const Case cases[] = {
      {"plain", 0, 0, false, std::numeric_limits<std::uint64_t>::max(), false},
      {"batched ports", 0, 0, true, std::numeric_limits<std::uint64_t>::max(), false},
      {"tick 37", 37, 1, true, std::numeric_limits<std::uint64_t>::max(), false},
      {"tick 5", 5, 1, false, std::numeric_limits<std::uint64_t>::max(), false},
      {"sink stops", 0, 1, true, 40, false},
      {"faults", 101, 1, true, std::numeric_limits<std::uint64_t>::max(), true},
      {"user mode, tick 53", 53, cop0::kStatusKUc | cop0::kStatusIEc, true, std::numeric_limits<std::uint64_t>::max(), false},
      {"user mode with CU0, faults", 89, cop0::kStatusCU0 | cop0::kStatusKUc | cop0::kStatusIEc, false,
       std::numeric_limits<std::uint64_t>::max(), true},
      {"load delay", 0, 0, true, std::numeric_limits<std::uint64_t>::max(), false, true},
      {"load delay, tick 5", 5, 1, false, std::numeric_limits<std::uint64_t>::max(), false, true},
      {"load delay, faults", 101, 1, true, std::numeric_limits<std::uint64_t>::max(), true, true},
      {"translated from the third run", 0, 0, true, std::numeric_limits<std::uint64_t>::max(), false, false, 3},
      {"translated from the third run, tick 37, faults", 37, 1, false, std::numeric_limits<std::uint64_t>::max(), true,
       false, 3},
  };
  const std::uint32_t programs = program_count(40);
  tally = {};
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= programs; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      const Program program = random_program(seed);
      MachineConfig config;
      config.tick = c.tick;
      config.reset_status = c.status;
      config.load_delay = c.load_delay;
      config.translate_after = c.translate_after;
      if (c.faults) {
        config.irq_at = {3, 500, 501};
        config.faults = {{ExcCode::DBE, 10}, {ExcCode::AdEL, 777}, {ExcCode::Ov, 1500}};
        config.recurring_faults = {{ExcCode::RI, kCode + 4 * (20 + seed % 100)}};
      }
      Limits limits;
      limits.step = 997;
      limits.checkpoints = 10;
      limits.events = 3000;
      limits.stop_after = c.stop_after;
      expect_same(program, config, limits, c.batches);
      if (HasFailure()) return;
    }
  }
  tally.programs = programs;
  tally.print("random programs");
}

// The load delay changes what a program computes only where an instruction
// reads a register in its load delay slot: up to the first such read, a
// random program runs on the interpreter with the load delay exactly as on
// the translator without it, through interrupts, injected faults and the
// exception entries between a load and the next instruction, which end the
// delay. The handler here reads no register in a load delay slot.
TEST(EngineDiff, TheLoadDelayChangesNothingBeforeTheFirstReadInItsSlot) {
  struct StopAtLoadDelay final : HazardSink {
    bool hazard(const Hazard& h) override { return h.kind != HazardKind::LoadDelay; }
  };
  struct Case {
    const char* name;
    std::uint64_t tick;
    std::uint32_t status;
    bool faults;
  };
  const Case cases[] = {{"plain", 0, 0, false}, {"tick 3", 3, 1, false}, {"tick 7, faults", 7, 1, true}};
  const std::uint32_t programs = program_count(60);
  tally = {};
  for (const Case& c : cases) {
    for (std::uint32_t seed = 1; seed <= programs; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(200'000 + seed));
      Program program = random_program(200'000 + seed);
      std::vector<std::uint32_t>& entry = program.code.front().second;
      std::swap(entry[1], entry[2]);  // mfc0 k0; mfc0 k1; andi k0: the andi reads k0 one later
      MachineConfig config;
      config.tick = c.tick;
      config.reset_status = c.status;
      if (c.faults) config.faults = {{ExcCode::DBE, 10}, {ExcCode::Ov, 40}, {ExcCode::Sys, 41}};
      config.load_delay = true;
      struct Run delayed(program, config, Engine::Interpreter, true, std::numeric_limits<std::uint64_t>::max());
      StopAtLoadDelay stop;
      delayed.machine.set_hazard_sink(&stop);
      delayed.machine.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, 3000});
      const std::uint64_t events =
          delayed.machine.counters().instructions + delayed.machine.counters().exceptions_total();
      config.load_delay = false;
      struct Run plain(program, config, Engine::Jit, true, std::numeric_limits<std::uint64_t>::max());
      if (events != 0) plain.machine.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, events});
      EXPECT_TRUE(same(delayed, plain)) << "with the load delay: " << test::describe_state(delayed.machine)
                                        << "\n without:         " << test::describe_state(plain.machine);
      if (HasFailure()) return;
      ++tally.schedules;
      tally.instructions += delayed.machine.counters().instructions;
    }
  }
  tally.programs = programs;
  tally.print("load delay against none, up to the first read in a slot");
}

// Each program under one event at a time, at every instruction boundary of
// its first few hundred instructions: an interrupt request, and each kind
// of injected fault in turn, in kernel mode and in user mode (with and
// without CU0), the port sink batching or not.
TEST(EngineDiff, AnEventAtEveryBoundaryAgrees) {
  constexpr std::uint64_t kBoundaries = 300;
  const std::uint32_t statuses[] = {cop0::kStatusIEc, cop0::kStatusKUc | cop0::kStatusIEc,
                                    cop0::kStatusCU0 | cop0::kStatusKUc | cop0::kStatusIEc};
  const std::uint32_t programs = program_count(2);
  tally = {};
  for (std::uint32_t seed = 1; seed <= programs; ++seed) {
    ++tally.programs;
    const Program program = random_program(100'000 + seed);
    for (std::uint64_t k = 0; k <= kBoundaries; ++k) {
      const std::uint32_t status = statuses[(k + seed) % std::size(statuses)];
      const ExcCode fault = kExcCodes[(k + seed) % kExcCodes.size()];
      for (bool interrupt : {true, false}) {
        SCOPED_TRACE("seed " + std::to_string(100'000 + seed) + ", status " + hex_short(status) + ", " +
                     (interrupt ? std::string("interrupt") : std::string(exc_name(fault))) + " at " + std::to_string(k));
        MachineConfig config;
        config.reset_status = status;
        if (interrupt) {
          config.irq_at = {k};
        } else {
          config.faults = {{fault, k}};
        }
        Limits limits;
        limits.step = k / 2 + 40;
        limits.checkpoints = 3;
        limits.events = 4 * limits.step;
        expect_same(program, config, limits, (k & 1) != 0);
        if (HasFailure()) return;
      }
    }
  }
  tally.print("an event at every boundary");
}

// Loads and stores through one base register, which translated code
// checks once for the whole group, at every edge of what the group may
// reach: the top of RAM, the message port, an address that wraps round to
// the bottom of RAM, and a base that is not aligned.
TEST(EngineDiff, GroupedAccessesAtTheEdgesAgree) {
  constexpr unsigned kT0 = 8, kT1 = 9, kT2 = 10;
  constexpr unsigned kLb = 0x20, kLw = 0x23, kSb = 0x28, kSw = 0x2B;
  struct Case {
    const char* name;
    std::uint32_t base;
    unsigned opcode;
    std::uint32_t first, second;  // offsets
  };
  const Case cases[] = {
      {"the last two bytes of RAM", board::kRamEnd - 2, kLb, 0, 1},
      {"one byte past RAM", board::kRamEnd - 2, kLb, 0, 2},
      {"wrapping to the bottom of RAM", 0xFFFFFFF0u, kLb, 0x10, 0x11},
      {"onto the message port", board::kMsgPort - 1, kLb, 0, 1},
      {"words at an odd base", 2, kLw, 0, 4},
      {"the last two words of RAM", board::kRamEnd - 8, kSw, 0, 4},
      {"a word past RAM", board::kRamEnd - 8, kSw, 4, 8},
      {"bytes onto the message port", board::kMsgPort - 1, kSb, 0, 1},
      {"bytes wrapping to the bottom of RAM", 0xFFFFFFF0u, kSb, 0x18, 0x19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool store = c.opcode >= kSb;
    Program program;
    program.code.push_back({board::kExceptionVector, handler()});
    program.code.push_back({kCode,
                            {
                                i_type(0x0F, 0, kS0, c.base >> 16),          // lui s0, base
                                i_type(0x0D, kS0, kS0, c.base & 0xFFFF),     // ori s0, s0, base
                                i_type(c.opcode, kS0, store ? kT2 : kT0, c.first),   // loop: the group
                                i_type(c.opcode, kS0, store ? kT2 : kT1, c.second),
                                i_type(0x28, 0, kT0, board::kMsgPort),       // sb t0, MSG_PORT
                                i_type(0x28, 0, kT1, board::kMsgPort),       // sb t1, MSG_PORT
                                i_type(0x09, kT2, kT2, 0x0101),              // addiu t2, t2, 0x101
                                (0x02u << 26) | ((kCode + 8) >> 2),          // j loop
                                0,                                           // nop
                            }});
    program.entry = kCode;
    Limits limits;
    limits.step = 500;
    limits.checkpoints = 4;
    expect_same(program, MachineConfig{}, limits, true);
  }
}

// A loop that stores a word of its own back into place on every pass;
// its counter, t1, gains 3 a pass.
constexpr unsigned kLoopWord = 8, kLoopCounter = 9;  // t0, t1
Program rewriting_loop() {
  constexpr unsigned kT0 = kLoopWord, kT1 = kLoopCounter;
  Program program;
  program.code.push_back({kCode,
                          {
                              i_type(0x09, 0, kS2, kCode),            // addiu s2, zero, code
                              i_type(0x23, kS2, kT0, 16),             // loop: lw t0, 16(s2)
                              i_type(0x2B, kS2, kT0, 16),             // sw t0, 16(s2): into this loop
                              i_type(0x09, kT1, kT1, 1),              // addiu t1, t1, 1
                              i_type(0x09, kT1, kT1, 2),              // addiu t1, t1, 2 (the stored word)
                              (0x02u << 26) | ((kCode + 4) >> 2),     // j loop
                              i_type(0x28, 0, kT1, board::kMsgPort),  // sb t1, MSG_PORT (delay slot)
                          }});
  program.entry = kCode;
  return program;
}

// A loop that stores into its own code every time round: each store drops
// the block, each turn translates it again, and the code buffer fills and
// starts over many times on the way.
TEST(EngineDiff, CodeThatRewritesItselfForEverAgrees) {
  const Program program = rewriting_loop();
  Limits limits;
  limits.step = 250'000;
  limits.checkpoints = 4;
  expect_same(program, MachineConfig{}, limits, true);
  MachineConfig delayed;
  delayed.load_delay = true;
  expect_same(program, delayed, limits, true);
}

// With the load delay, a load in the delay slot of a jump is translated
// only while the jump's target does not read what it loads. The loop
// rewrites that target each turn, by turns into a reader and into an
// instruction that is none, and stores what the target computed to the
// port: the translated load must give way to the interpreter each time.
TEST(EngineDiff, LoadDelayFollowsARewrittenBranchTarget) {
  constexpr unsigned kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kT4 = 12, kT5 = 13, kT6 = 14, kT7 = 15;
  constexpr std::uint32_t kTarget = kCode + 48, kReader = kCode + 64, kData = kCode + 76;
  Program program;
  program.code.push_back({kCode,
                          {
                              i_type(0x09, 0, kS2, kCode),                 // addiu s2, zero, code
                              i_type(0x09, kT1, kT1, 1),                   // loop: addiu t1, t1, 1
                              i_type(0x0C, kT1, kT2, 1),                   // andi t2, t1, 1
                              r_type(0x00, 0, kT2, kT2, 2),                // sll t2, t2, 2
                              r_type(0x21, kS2, kT2, kT3),                 // addu t3, s2, t2
                              i_type(0x23, kT3, kT6, kReader - kCode),     // lw t6, reader or none
                              i_type(0x2B, kS2, kT6, kTarget - kCode),     // sw t6 into the target
                              i_type(0x09, 0, kT0, 7),                     // addiu t0, zero, 7
                              (0x02u << 26) | (kTarget >> 2),              // j target
                              i_type(0x23, kS2, kT0, kData - kCode),       // lw t0, data (delay slot)
                              0, 0,                                        // never run
                              0,                                           // target: rewritten
                              r_type(0x21, kT7, kT4, kT7),                 // addu t7, t7, t4
                              (0x02u << 26) | ((kCode + 4) >> 2),          // j loop
                              i_type(0x28, 0, kT7, board::kMsgPort),       // sb t7, MSG_PORT (delay slot)
                              r_type(0x21, kT0, 0, kT4),                   // reader: addu t4, t0, zero
                              r_type(0x21, kT5, 0, kT4),                   // none: addu t4, t5, zero
                              0,
                              0x55,                                        // data
                          }});
  program.entry = kCode;
  MachineConfig delayed;
  delayed.load_delay = true;
  Limits limits;
  limits.step = 5'000;
  limits.checkpoints = 4;
  expect_same(program, delayed, limits, false);
}

// A loop that rewrites one of its own words on every pass: after a few
// drops the translator leaves the addresses whose blocks cover that word
// to the interpreter, so the blocks made stay few however long it runs,
// and none is made once the loop has settled.
TEST(EngineDiff, CodeRewrittenInALoopEndsUpInterpreted) {
  const Program program = rewriting_loop();
  MachineConfig config;
  struct Run run(program, config, Engine::Jit, true, std::numeric_limits<std::uint64_t>::max());
  ASSERT_EQ(run.machine.engine(), Engine::Jit);
  // 50,000 passes of six instructions, each one a rewrite.
  run.machine.run_to(150'000);
  const std::uint64_t settled = run.machine.translated_blocks();
  run.machine.run_to(300'000);
  EXPECT_EQ(run.machine.translated_blocks(), settled);
  EXPECT_LT(settled, 100u);
  EXPECT_EQ(run.machine.reg(kLoopCounter), 3u * 50'000);
  struct Run reference(program, config, Engine::Interpreter, true, std::numeric_limits<std::uint64_t>::max());
  reference.machine.run_to(300'000);
  EXPECT_TRUE(same(run, reference));
}

// JR and JALR to a target the fetch refuses (misaligned, no memory, the
// word that holds the message port) and to one in the middle of a block:
// the same exception, EPC and BadVAddr, or the same run, on both engines,
// from the jump's own block or from the block that runs its slot.
TEST(EngineDiff, RegisterJumpsToOddTargetsAgree) {
  constexpr unsigned kT0 = 8, kT1 = 9;
  const std::uint32_t targets[] = {kCode + 0x11, kCode + 0x12, kCode + 0x13, board::kRamEnd, 0x10000,
                                   board::kMsgPort & ~3u, kCode + 0x14};
  for (const std::uint32_t target : targets) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE("target " + test::hex8(target) + (link ? ", jalr" : ", jr"));
      Program program;
      program.code.push_back({board::kExceptionVector, handler()});
      program.code.push_back({kCode,
                              {
                                  i_type(0x0F, 0, kT0, target >> 16),           // lui t0, target
                                  i_type(0x0D, kT0, kT0, target & 0xFFFF),      // ori t0, t0, target
                                  link ? r_type(0x09, kT0, 0, kT1) : r_type(0x08, kT0, 0, 0),  // jr / jalr t1, t0
                                  i_type(0x28, 0, kT0, board::kMsgPort),        // sb t0, MSG_PORT (delay slot)
                                  i_type(0x09, kT1, kT1, 1),                    // addiu t1, t1, 1
                                  i_type(0x09, kT1, kT1, 2),                    // kCode + 0x14
                                  i_type(0x28, 0, kT1, board::kMsgPort),        // sb t1, MSG_PORT
                                  (0x02u << 26) | (kCode >> 2),                 // j code
                                  0,
                              }});
      program.entry = kCode;
      Limits limits;
      limits.step = 97;
      limits.checkpoints = 6;
      limits.events = 400;
      expect_same(program, MachineConfig{}, limits, true);
    }
  }
}

// A load or store through a register the same block has just set to a
// constant (LUI and ORI, or ADDIU from zero), whose address is therefore
// settled when the block is made: a byte to either port, a wider store or
// a load that reaches a port, a misaligned word, an address past RAM or
// wrapping round, a store into the block's own next word.
TEST(EngineDiff, AccessesThroughConstantsAgree) {
  constexpr unsigned kT0 = 8, kT1 = 9, kT2 = 10;
  constexpr unsigned kLb = 0x20, kLh = 0x21, kLw = 0x23, kSb = 0x28, kSh = 0x29, kSw = 0x2B;
  struct Case {
    const char* name;
    std::uint32_t address;  // what the base register is set to
    unsigned opcode;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {"a byte to the message port", board::kMsgPort, kSb, 0},
      {"a byte to the console port", board::kConsolePort - 4, kSb, 4},
      {"a halfword onto the message port", board::kMsgPort, kSh, 0},
      {"a byte load from the message port", board::kMsgPort, kLb, 0},
      {"a word load of the port's word", board::kMsgPort, kLw, 0},
      {"a misaligned word", kData + 2, kLw, 0},
      {"a misaligned halfword store", kData, kSh, 1},
      {"the last word of RAM", board::kRamEnd - 4, kLw, 0},
      {"a word past RAM", board::kRamEnd, kSw, 0},
      {"wrapping to the bottom of RAM", 0xFFFFFFF0u, kLh, 0x20},
      {"into the block's own next word", kCode + 0x18, kSw, 0},
  };
  for (const Case& c : cases) {
    for (const bool from_zero : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_zero ? ", set by addiu" : ", set by lui and ori"));
      const bool store = c.opcode >= kSb;
      const std::uint32_t set_high = from_zero ? 0u : i_type(0x0F, 0, kT0, c.address >> 16);
      const std::uint32_t set_low = from_zero ? i_type(0x09, 0, kT0, c.address) : i_type(0x0D, kT0, kT0, c.address & 0xFFFF);
      if (from_zero && static_cast<std::uint32_t>(static_cast<std::int16_t>(c.address & 0xFFFF)) != c.address) continue;
      Program program;
      program.code.push_back({board::kExceptionVector, handler()});
      program.code.push_back({kCode,
                              {
                                  i_type(0x09, kT2, kT2, 0x0101),           // loop: addiu t2, t2, 0x101
                                  set_high,                                 // lui t0, address (or a nop)
                                  set_low,                                  // ori t0, t0, address / addiu t0, zero, address
                                  i_type(c.opcode, kT0, store ? kT2 : kT1, c.offset),  // the access
                                  i_type(0x28, 0, kT1, board::kMsgPort),    // sb t1, MSG_PORT
                                  i_type(0x09, kT1, kT1, 1),                // addiu t1, t1, 1
                                  i_type(0x09, kT1, kT1, 2),                // kCode + 0x18: addiu t1, t1, 2
                                  (0x02u << 26) | (kCode >> 2),             // j loop
                                  0,                                        // nop
                              }});
      program.entry = kCode;
      for (const bool batches : {false, true}) {
        Limits limits;
        limits.step = batches ? 97 : 13;
        limits.checkpoints = batches ? 8 : 40;
        limits.events = 4 * limits.step;
        expect_same(program, MachineConfig{}, limits, batches);
        if (HasFailure()) return;
      }
    }
  }
}

// A loop that keeps more guest registers live than the host has registers
// for them, and whose branch, decided after its slot, tests a register
// loaded many instructions before, while the slot stores a byte to the
// port through a register: stopped at every count of its first passes,
// with a sink that takes every byte at once, so that translated code
// stops inside the block and hands the byte over in the middle of it. Each
// row puts the tested register at another place among those held.
TEST(EngineDiff, RegistersHeldAcrossAPortByteInASlotAgree) {
  constexpr unsigned kA0 = 4, kS1 = 17;
  for (unsigned live = 0; live <= 10; ++live) {
    SCOPED_TRACE(std::to_string(live) + " registers computed before the branch");
    std::vector<std::uint32_t> code = {
        i_type(0x09, 0, kS1, board::kMsgPort),  // addiu s1, zero, MSG_PORT
        i_type(0x09, 0, kA0, 3),                // again: addiu a0, zero, 3
    };
    const auto loop = static_cast<std::uint32_t>(code.size());
    code.push_back(i_type(0x09, kA0, kA0, 0xFFFF));  // loop: addiu a0, a0, -1
    for (unsigned r = 0; r < live; ++r) {
      code.push_back(i_type(0x09, kA0, 8 + r, 0x41 + r));  // addiu t0+r, a0, 'A' + r
    }
    const auto back = static_cast<std::uint32_t>(loop - (code.size() + 1));
    code.push_back(i_type(0x07, kA0, 0, back));           // bgtz a0, loop
    code.push_back(i_type(0x28, kS1, live != 0 ? 8 : kA0, 0));  // sb t0, 0(s1) (delay slot)
    code.push_back((0x02u << 26) | ((kCode + 4) >> 2));  // j again
    code.push_back(0);
    Program program;
    program.code.push_back({board::kExceptionVector, handler()});
    program.code.push_back({kCode, code});
    program.entry = kCode;
    for (std::uint64_t step = 1; step <= code.size() + 2; ++step) {
      for (const bool batches : {false, true}) {
        Limits limits;
        limits.step = step;
        limits.checkpoints = 40;
        limits.events = 40 * step;
        expect_same(program, MachineConfig{}, limits, batches);
        if (HasFailure()) return;
      }
    }
  }
}

// A callee rewritten after each return, its block chained to from the
// caller's: the next call runs the new word, on both engines alike. Each
// pass patches the callee with a new increment.
TEST(EngineDiff, AStoreIntoACalleeAJumpLedIntoTakesEffect) {
  constexpr unsigned kV0 = 2, kV1 = 3, kS4 = 20;
  constexpr std::uint32_t kCallee = kCode + 0x40;
  const std::uint32_t patched = i_type(0x09, kV0, kV0, 100);  // addiu v0, v0, 100 (101 once incremented)
  for (const bool in_slot : {false, true}) {
    SCOPED_TRACE(in_slot ? "the store in the branch's delay slot" : "the store before the branch");
    const std::uint32_t patch = i_type(0x2B, 0, kV1, kCallee);  // sw v1, callee(zero)
    std::vector<std::uint32_t> code = {
        i_type(0x0D, 0, kS4, 4),                        // ori s4, zero, 4: four passes
        i_type(0x0F, 0, kV1, patched >> 16),            // lui v1, patched
        i_type(0x0D, kV1, kV1, patched & 0xFFFF),       // ori v1, v1, patched
        (0x03u << 26) | (kCallee >> 2),                 // loop: jal callee
        0,                                              // nop
        i_type(0x28, 0, kV0, board::kMsgPort),          // sb v0, MSG_PORT
        i_type(0x09, kS4, kS4, 0xFFFF),                 // addiu s4, s4, -1
        i_type(0x09, kV1, kV1, 1),                      // addiu v1, v1, 1: the next increment
    };
    const std::uint32_t loop = kCode + 12;
    const auto back = [&](std::size_t at) {
      return static_cast<std::uint32_t>((static_cast<std::int32_t>(loop) - static_cast<std::int32_t>(kCode + 4 * at) - 4) / 4);
    };
    if (in_slot) {
      code.push_back(i_type(0x05, kS4, 0, back(code.size())));  // bne s4, zero, loop
      code.push_back(patch);
    } else {
      code.push_back(patch);
      code.push_back(i_type(0x05, kS4, 0, back(code.size())));  // bne s4, zero, loop
      code.push_back(0);
    }
    // The store comes after the increment: the first pass stores 101.
    code.insert(code.end(), {i_type(0x04, 0, 0, 0xFFFF), 0});  // beq zero, zero, . ; nop
    while (code.size() < (kCallee - kCode) / 4) code.push_back(0);
    code.insert(code.end(), {i_type(0x09, kV0, kV0, 1), r_type(0x08, 31, 0, 0), 0});  // addiu v0, 1; jr ra; nop
    Program program;
    program.code.push_back({kCode, code});
    program.entry = kCode;
    Limits limits;
    limits.step = 7;
    limits.checkpoints = 8;
    expect_same(program, MachineConfig{}, limits, true);
    struct Run run(program, MachineConfig{}, Engine::Jit, true, std::numeric_limits<std::uint64_t>::max());
    run.machine.run_to(400);
    ASSERT_EQ(run.sink.bytes.size(), 4u);
    EXPECT_EQ(run.sink.bytes[0].byte(), 1);
    EXPECT_EQ(run.sink.bytes[1].byte(), 1 + 101);
    EXPECT_EQ(run.sink.bytes[2].byte(), 1 + 101 + 102);
    EXPECT_EQ(run.sink.bytes[3].byte(), (1 + 101 + 102 + 103) & 0xFF);
  }
}

// A store through base $0 (an absolute address) into a word that has run,
// translated or decoded for the interpreter: the next fetch of that word
// runs the new instruction. The loop prints $5 on each of two passes; its
// first word is patched on the first pass by an SB, SH or SW through $0,
// after the loop's port byte or in its branch's delay slot.
TEST(EngineDiff, StoreThroughZeroBaseIntoCodeTakesEffect) {
  constexpr unsigned kV0 = 2, kA1 = 5, kS4 = 20;
  constexpr std::uint32_t kLoop = kCode + 0x10, kPatch = kCode + 0x30;
  constexpr std::uint32_t kAddiu1 = i_type(0x09, kA1, kA1, 1);      // addiu a1, a1, 1
  constexpr std::uint32_t kAddiu100 = i_type(0x09, kA1, kA1, 100);  // addiu a1, a1, 100
  constexpr std::uint32_t kMfc0Prid = 0x40000000 | kA1 << 16 | cop0::kPrid << 11;  // mfc0 a1, prid
  constexpr std::uint32_t kLi77 = i_type(0x09, 0, kA1, 0x77);       // addiu a1, zero, 0x77
  struct Width {
    const char* name;
    unsigned opcode;
    std::uint32_t offset;  // of the bytes stored within the word
  };
  const Width widths[] = {{"sb", 0x28, 3}, {"sh", 0x29, 2}, {"sw", 0x2B, 0}};
  // An LWR at a word-aligned address loads one byte into the low byte;
  // the two words it is patched between differ only in that address's low
  // byte, so every width can patch it. An SB or SH cannot make a new
  // instruction of an MFC0, so that one is patched whole.
  constexpr std::uint32_t kByte11 = kPatch + 4, kByte77 = kPatch + 8;
  struct Form {
    const char* name;
    std::uint32_t before, after;
    std::vector<std::uint8_t> expected;
    bool whole_word_only;
  };
  const Form forms[] = {
      {"a translated word", kAddiu1, kAddiu100, {0x01, 0x65}, false},
      {"an LWR left to the interpreter", i_type(0x26, 0, kA1, kByte11), i_type(0x26, 0, kA1, kByte77), {0x11, 0x77}, false},
      {"an MFC0 left to the interpreter", kMfc0Prid, kLi77, {0x00, 0x77}, true},
  };
  for (const Form& form : forms) {
    for (const Width& width : widths) {
      if (form.whole_word_only && width.opcode != 0x2B) continue;
      for (bool in_slot : {false, true}) {
        SCOPED_TRACE(std::string(form.name) + ", " + width.name + (in_slot ? ", in a delay slot" : ""));
        const std::uint32_t patch = i_type(width.opcode, 0, kV0, kLoop + width.offset);
        const std::uint32_t count_down = i_type(0x09, kS4, kS4, 0xFFFF);  // addiu s4, s4, -1
        // bne s4, zero, loop: from 0x101C in the slot form, 0x1020 otherwise.
        const std::uint32_t loop_back = i_type(0x05, kS4, 0, in_slot ? -4 : -5);
        std::vector<std::uint32_t> code = {
            i_type(0x0D, 0, kS4, 2),                       // ori s4, zero, 2: two passes
            i_type(0x23, 0, kV0, kPatch),                  // lw v0, patch(zero)
            (0x02u << 26) | (kLoop >> 2),                  // j loop
            0,                                             // nop
            form.before,                                   // loop: the word patched
            i_type(0x28, 0, kA1, board::kMsgPort),         // sb a1, MSG_PORT(zero)
        };
        if (in_slot) {
          code.insert(code.end(), {count_down, loop_back, patch, 0});
        } else {
          code.insert(code.end(), {patch, count_down, loop_back, 0});
        }
        code.insert(code.end(), {i_type(0x04, 0, 0, 0xFFFF), 0});  // beq zero, zero, . ; nop
        while (code.size() < (kPatch - kCode) / 4) code.push_back(0);
        code.insert(code.end(), {form.after, 0x11000000, 0x77000000});
        Program program;
        program.code.push_back({kCode, code});
        program.entry = kCode;
        for (Engine engine : {Engine::Interpreter, Engine::Jit}) {
          SCOPED_TRACE(std::string(engine_name(engine)));
          struct Run run(program, MachineConfig{}, engine, false, std::numeric_limits<std::uint64_t>::max());
          run.machine.run_to(40);
          std::vector<std::uint8_t> message;
          for (const PortByte& b : run.sink.bytes) {
            if (b.port() == Port::Message) message.push_back(b.byte());
          }
          EXPECT_EQ(message, form.expected);
        }
        Limits limits;
        limits.step = 7;
        limits.checkpoints = 6;
        expect_same(program, MachineConfig{}, limits, true);
      }
    }
  }
}

// Counts of retired instructions by operation: on the translator, from
// its blocks' exits, they equal an observer's count of every retired
// event, and the interpreter's own count, exactly; over code that rewrites
// itself (blocks dropped and made again), a code buffer that fills and
// starts over, interrupts and faults at any boundary, and runs in slices.
TEST(EngineDiff, OperationCountsAreExactOnBothEngines) {
  class MixObserver final : public Observer {
   public:
    void on_event(const Event& e) override {
      if (e.kind == Event::Kind::Retired) ++counts[static_cast<std::size_t>(e.op)];
    }
    std::array<std::uint64_t, kOpCount> counts{};
  };
  const LoadedImage image = load_image_file(test::image_path());
  struct Case {
    std::string name;
    Program program;
    MachineConfig config;
    std::uint64_t slice, slices;
    bool observe;  // against an observer's count too, not only the interpreter's
  };
  std::vector<Case> cases;
  {
    Program demo;
    demo.image = &image;
    MachineConfig tick;
    tick.tick = 997;
    tick.reset_status = 1;
    cases.push_back({"demo image", demo, {}, 100'000, 2, true});
    cases.push_back({"demo image, tick 997", demo, tick, 39'989, 3, true});
  }
  {
    Program rewrites;
    constexpr unsigned kT0 = 8, kT1 = 9;
    rewrites.code.push_back({kCode,
                             {
                                 i_type(0x09, 0, kS2, kCode),           // addiu s2, zero, code
                                 i_type(0x23, kS2, kT0, 16),            // loop: lw t0, 16(s2)
                                 i_type(0x2B, kS2, kT0, 16),            // sw t0, 16(s2)
                                 i_type(0x09, kT1, kT1, 1),             // addiu t1, t1, 1
                                 i_type(0x09, kT1, kT1, 2),             // addiu t1, t1, 2
                                 (0x02u << 26) | ((kCode + 4) >> 2),    // j loop
                                 i_type(0x28, 0, kT1, board::kMsgPort),  // sb t1, MSG_PORT
                             }});
    rewrites.entry = kCode;
    // Enough turns for the code buffer to fill and start over.
    cases.push_back({"code that rewrites itself", rewrites, {}, 300'007, 1, false});
  }
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    MachineConfig config;
    config.tick = 29 + seed;
    config.reset_status = seed % 2 == 0 ? cop0::kStatusIEc : cop0::kStatusKUc | cop0::kStatusIEc;
    config.faults = {{kExcCodes[seed % kExcCodes.size()], 7 * seed}};
    cases.push_back({"random program " + std::to_string(seed), random_program(seed), config, 1009, 5, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Run observed(c.program, c.config, Engine::Interpreter, true, std::numeric_limits<std::uint64_t>::max());
    struct Run interp(c.program, c.config, Engine::Interpreter, true, std::numeric_limits<std::uint64_t>::max());
    struct Run jit(c.program, c.config, Engine::Jit, true, std::numeric_limits<std::uint64_t>::max());
    interp.machine.count_operations(true);
    jit.machine.count_operations(true);
    MixObserver mix;
    for (std::uint64_t k = 1; k <= c.slices; ++k) {
      const RunLimits limits{k * c.slice, nullptr, 4 * c.slice};
      if (c.observe) observed.machine.run(limits, &mix);
      interp.machine.run(limits);
      jit.machine.run(limits);
    }
    // Counting changes nothing else: the counting runs end in the state of
    // the observed one.
    if (c.observe) {
      EXPECT_EQ(test::describe_state(interp.machine), test::describe_state(observed.machine));
      EXPECT_EQ(test::describe_state(jit.machine), test::describe_state(observed.machine));
      EXPECT_TRUE(test::ram_bytes(jit.machine) == test::ram_bytes(observed.machine));
      EXPECT_EQ(describe_bytes(jit.sink.bytes), describe_bytes(observed.sink.bytes));
    }
    EXPECT_EQ(jit.machine.counters().instructions, interp.machine.counters().instructions);
    if (!c.observe) mix.counts = interp.machine.operation_counts();
    for (std::size_t op = 0; op < kOpCount; ++op) {
      SCOPED_TRACE(std::string(mnemonic(static_cast<Op>(op))));
      EXPECT_EQ(interp.machine.operation_counts()[op], mix.counts[op]);
      EXPECT_EQ(jit.machine.operation_counts()[op], mix.counts[op]);
    }
    // A copy carries the counts on; reset starts them again.
    const Machine copy = jit.machine;
    EXPECT_EQ(copy.operation_counts(), mix.counts);
    jit.machine.reset();
    EXPECT_EQ(jit.machine.operation_counts(), (std::array<std::uint64_t, kOpCount>{}));
  }
}

// The demo image under the schedules a user can ask for.
TEST(EngineDiff, DemoImageAgrees) {
  const LoadedImage image = load_image_file(test::image_path());
  const std::uint32_t loop = image.symbol("main").value_or(0x100) + 16;
  struct Case {
    const char* name;
    MachineConfig config;
  };
  std::vector<Case> cases;
  cases.push_back({"from reset", {}});
  MachineConfig tick;
  tick.tick = 1000;
  tick.reset_status = 1;
  cases.push_back({"tick 1000, status 1", tick});
  MachineConfig fast_tick;
  fast_tick.tick = 9;
  fast_tick.reset_status = 1;
  cases.push_back({"tick 9", fast_tick});
  MachineConfig irq;
  irq.reset_status = 1;
  irq.irq_at = {0, 1, 2, 1000, 5003, 20000};
  cases.push_back({"irq-at", irq});
  MachineConfig faults;
  faults.faults = {{ExcCode::Int, 7}, {ExcCode::DBE, 1234}, {ExcCode::AdEL, 5000}, {ExcCode::RI, 100000}};
  cases.push_back({"faults", faults});
  MachineConfig recurring;
  recurring.recurring_faults = {{ExcCode::Bp, loop}};
  cases.push_back({"recurring fault", recurring});
  MachineConfig delayed;
  delayed.load_delay = true;
  cases.push_back({"load delay", delayed});
  delayed.tick = 1000;
  delayed.reset_status = 1;
  cases.push_back({"load delay, tick 1000, status 1", delayed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program;
    program.image = &image;
    Limits limits;
    limits.step = 100'003;
    limits.checkpoints = 10;
    limits.events = 200'000;
    expect_same(program, c.config, limits, true);
  }
}

}  // namespace
}  // namespace thrice

namespace thrice {
namespace {

// The tool on either engine: the same streams, the same stop report; an
// engine it does not know is bad usage, named in one line.
TEST(EngineTool, BothEnginesPrintTheSameRun) {
  std::vector<test::ProcessResult> results;
  for (const char* engine : {"interp", "jit"}) {
    results.push_back(test::run_process({test::tool_path(), "run", "--engine", engine, "--lines", "300", "--tick", "997",
                                         "--status", "1", "--format", "raw"}));
    EXPECT_TRUE(results.back().exited(0)) << results.back().err;
  }
  EXPECT_EQ(results[0].out, results[1].out);
  EXPECT_EQ(results[0].err, results[1].err);
}

TEST(EngineTool, AnUnknownEngineIsBadUsage) {
  const test::ProcessResult bad = test::run_process({test::tool_path(), "run", "--engine", "fast", "--lines", "2"});
  EXPECT_TRUE(bad.exited(2));
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "thrice: --engine: 'fast' is not an engine (interp or jit)\n");
}

}  // namespace
}  // namespace thrice
