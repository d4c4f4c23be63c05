// `thrice gen`: the same seed gives the same file; every program ends in
// its documented loop after its one line, with or without interrupts, and
// never steps outside what it may touch; both engines agree on it, state,
// RAM and port bytes; and the example core lock-steps with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "support/twin.h"
#include "thrice/gen.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

// Only builds the path; scratch() creates the directory. The process id keeps test processes that
// run at the same time from deleting each other's files in TearDown.
fs::path scratch_dir() { return fs::temp_directory_path() / ("thrice_gen_test_" + std::to_string(::getpid())); }

fs::path scratch(const std::string& name) {
  fs::create_directories(scratch_dir());
  return scratch_dir() / name;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  // Binary mode and stream-buffer iterators keep each byte as it is, whitespace included. A path
  // that does not open gives an empty vector and no error, so the exit status of the run that
  // writes the file has to be checked separately.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Gen : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch_dir()); }
};

// The default length is read from a default GenOptions, so generate(12345) asks for what `thrice
// gen` produces without --length; the file comparison below rests on that.
GeneratedImage generate(std::uint64_t seed, unsigned length = GenOptions{}.length) {
  GenOptions options;
  options.seed = seed;
  options.length = length;
  return generate_program(options);
}

TEST_F(Gen, TheSameSeedGivesTheSameFile) {
  const fs::path a = scratch("a.elf"), b = scratch("b.elf");
  for (const fs::path& path : {a, b}) {
    const std::vector<std::string> argv = {test::tool_path(), "gen", "--seed", "12345", "-o", path.string()};
    const test::ProcessResult run = test::run_process(argv);
    ASSERT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_EQ(run.out + run.err, "");
  }
  EXPECT_EQ(read_bytes(a), read_bytes(b));
  // `-o -` writes the same bytes to stdout.
  const std::vector<std::string> argv = {test::tool_path(), "gen", "--seed", "12345", "-o", "-"};
  const test::ProcessResult piped = test::run_process(argv);
  ASSERT_TRUE(piped.exited(0)) << test::describe(argv, piped);
  EXPECT_TRUE(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()) == read_bytes(a));
  EXPECT_EQ(read_bytes(a), generate(12345).elf);
  EXPECT_NE(generate(12345).elf, generate(12346).elf);
  EXPECT_NE(generate(12345).elf, generate(12345, 401).elf);
}

struct Sink final : PortSink {
  // Keeps the ports apart so that a test can demand an empty console; any port other than Message
  // counts as the console.
  bool port_byte(Port port, std::uint8_t byte) override {
    (port == Port::Message ? message : console) += static_cast<char>(byte);
    return true;
  }
  std::string message, console;
};

// Checks every event against what a generated program may do.
struct Rules final : Observer {
  explicit Rules(const Machine& m) : machine(m) {}
  void on_event(const Event& e) override {
    if (e.kind == Event::Kind::Retired) {
      ops.insert(e.op);
      // line_at is overwritten at each LF stored to the message port and stays 0 if there is none.
      // Only the low byte is compared.
      if (e.stored && e.store_address == 0xFF0 && (e.store_value & 0xFF) == '\n') line_at = e.count;
      if (e.stored) {
        // The whole store must fit: a word at 0x8FFC ends at 0x9000 and passes, one at 0x8FFE
        // would end at 0x9002 and fails. The only other place allowed is the message port, and
        // only for a single byte.
        const bool data = e.store_address >= 0x8000 && e.store_address + e.store_size <= 0x9000;
        const bool port = e.store_address == 0xFF0 && e.store_size == 1;
        if (!data && !port) ADD_FAILURE() << "a store outside the data area at count " << e.count;
      }
      return;
    }
    kinds.insert(e.exc);
    const bool allowed = e.exc == ExcCode::Int || e.exc == ExcCode::Sys || e.exc == ExcCode::Bp ||
                         e.exc == ExcCode::Ov || e.exc == ExcCode::AdEL || e.exc == ExcCode::AdES;
    if (!allowed) ADD_FAILURE() << "exception " << exc_name(e.exc) << " at count " << e.count;
    // An interrupt can arrive at any instruction, so it may hit a delay slot. A trap must not: EPC
    // then names the branch, and a handler that resumes at EPC + 4 would run into the same trap
    // again.
    if (e.exc != ExcCode::Int && (e.cause & cop0::kCauseBD) != 0) {
      ADD_FAILURE() << "a trap in a delay slot at count " << e.count;
    }
    if (e.exc == ExcCode::AdEL && (e.badvaddr < 0x8000 || e.badvaddr >= 0x9000)) {
      ADD_FAILURE() << "an address error outside the data area at count " << e.count;
    }
  }
  const Machine& machine;
  std::set<Op> ops;
  std::set<ExcCode> kinds;
  std::uint64_t line_at = 0;  // the count of the instruction that stored the LF
};

// status is the reset value of the status register, whose bit 0 enables interrupts; tick is the
// interrupt period, where 0 means none. The example core gets the same two numbers as --status and
// --irq-every.
struct Schedule {
  const char* name;
  std::uint32_t status;
  std::uint64_t tick;
};
const Schedule kSchedules[] = {{"no interrupts", 0, 0}, {"tick 37", 1, 37}, {"tick 13", 1, 13}};

// A program loaded into a machine on the interpreter, under a schedule.
Machine scheduled_machine(const GeneratedImage& program, const Schedule& schedule) {
  MachineConfig config;
  config.engine = Engine::Interpreter;
  config.reset_status = schedule.status;
  config.tick = schedule.tick;
  Machine m(config);
  load_into(m, load_image(program.elf, "gen.elf"));
  return m;
}

TEST_F(Gen, ProgramsPrintTheirLineAndEndInTheirLoop) {
  std::set<Op> ops;
  std::set<ExcCode> kinds;
  std::uint64_t instructions = 0;
  constexpr std::uint64_t kSeeds = 40;
  for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const GeneratedImage program = generate(seed);
    for (const Schedule& schedule : kSchedules) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + schedule.name);
      Machine m = scheduled_machine(program, schedule);
      Sink sink;
      m.set_sink(&sink);
      Rules rules(m);
      m.run(RunLimits{.events = 30000}, &rules);
      EXPECT_EQ(sink.message, program.line);
      EXPECT_EQ(sink.console, "");
      EXPECT_TRUE(m.pc() == program.end_address || m.pc() == program.end_address + 4 || m.pc() == 0x3C ||
                  (m.pc() > 0x3C && m.pc() < 0x60))
          << std::hex << m.pc();
      if (schedule.tick == 0) {
        EXPECT_TRUE(m.pc() == program.end_address || m.pc() == program.end_address + 4) << std::hex << m.pc();
        instructions += rules.line_at;
      }
      ops.insert(rules.ops.begin(), rules.ops.end());
      kinds.insert(rules.kinds.begin(), rules.kinds.end());
    }
  }
  std::size_t mnemonics = 0;
  for (std::size_t i = 0; i < kOpCount; ++i) {
    const Op op = static_cast<Op>(i);
    if (op != Op::Reserved && op != Op::CopUnusable && op != Op::Syscall && op != Op::Break) {
      ++mnemonics;
      EXPECT_TRUE(ops.count(op) != 0) << mnemonic(op) << " never retired";
    }
  }
  for (const ExcCode code : {ExcCode::Int, ExcCode::Sys, ExcCode::Bp, ExcCode::Ov, ExcCode::AdEL, ExcCode::AdES}) {
    EXPECT_TRUE(kinds.count(code) != 0) << exc_name(code) << " never taken";
  }
  std::printf("seeds 1-%llu: %zu of the %zu mnemonics that retire retired, %zu exception kinds, %llu instructions to the "
              "line without interrupts\n",
              static_cast<unsigned long long>(kSeeds), ops.size(), mnemonics, kinds.size(),
              static_cast<unsigned long long>(instructions));
}

// `--no-traps`: no exception but the interrupts of the schedule, no
// instruction that can trap and no coprocessor 0 access; the same line and
// loop; the option on the command line gives the library's bytes.
TEST_F(Gen, NoTrapsProgramsTakeNoExceptionAndTouchNoCoprocessor0) {
  const std::set<Op> kNever = {Op::Add, Op::Addi, Op::Sub, Op::Syscall, Op::Break, Op::Mfc0, Op::Mtc0, Op::Rfe};
  std::set<Op> ops;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    GenOptions options;
    options.seed = seed;
    options.no_traps = true;
    const GeneratedImage program = generate_program(options);
    for (const Schedule& schedule : kSchedules) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + schedule.name);
      Machine m = scheduled_machine(program, schedule);
      Sink sink;
      m.set_sink(&sink);
      Rules rules(m);
      m.run(RunLimits{.events = 30000}, &rules);
      EXPECT_EQ(sink.message, program.line);
      for (const ExcCode code : rules.kinds) EXPECT_EQ(code, ExcCode::Int) << exc_name(code);
      // Under interrupts the exception entry, the R3000's, runs too.
      if (schedule.tick != 0) continue;
      EXPECT_TRUE(rules.kinds.empty());
      for (const Op op : rules.ops) EXPECT_EQ(kNever.count(op), 0u) << mnemonic(op) << " retired";
      ops.insert(rules.ops.begin(), rules.ops.end());
    }
  }
  std::printf("--no-traps, seeds 1-40: %zu mnemonics retired, no exception but interrupts\n", ops.size());
  const fs::path path = scratch("no_traps.elf");
  const std::vector<std::string> argv = {test::tool_path(), "gen", "--seed", "9", "--no-traps", "-o", path.string()};
  const test::ProcessResult run = test::run_process(argv);
  ASSERT_TRUE(run.exited(0)) << test::describe(argv, run);
  GenOptions options;
  options.seed = 9;
  options.no_traps = true;
  EXPECT_EQ(read_bytes(path), generate_program(options).elf);
  EXPECT_NE(read_bytes(path), generate(9).elf);
}

// What an engine leaves after running a program to a retired count:
// whole state, RAM and the message stream.
struct After {
  std::string state;
  std::vector<std::uint8_t> memory;
  std::string message;
  bool operator==(const After&) const = default;
};

// Starts from reset each time, so any count can be examined by itself; the search below moves back
// and forth between counts.
After run_to(const LoadedImage& image, const Schedule& schedule, Engine engine, std::uint64_t count) {
  MachineConfig config;
  config.engine = engine;
  config.reset_status = schedule.status;
  config.tick = schedule.tick;
  Machine m(config);
  load_into(m, image);
  Sink sink;
  m.set_sink(&sink);
  m.run(RunLimits{.until = count});
  return {test::describe_state(m), test::ram_bytes(m), sink.message};
}

TEST_F(Gen, BothEnginesAgree) {
  if (!jit_available()) GTEST_SKIP() << "this build has no translator";
  constexpr std::uint64_t kCount = 20000;  // past every program's line, into its loop
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const GeneratedImage program = generate(seed);
    const LoadedImage image = load_image(program.elf, "gen.elf");
    for (const Schedule& schedule : kSchedules) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + schedule.name);
      if (run_to(image, schedule, Engine::Interpreter, kCount) == run_to(image, schedule, Engine::Jit, kCount)) continue;
      // The first count after which the engines disagree.
      std::uint64_t lo = 0, hi = kCount;
      // The engines agree at lo and differ at hi, and each round halves the gap: 0 and 20000 give
      // mid 10000, and after at most 15 rounds hi is lo + 1, the first differing count. This takes
      // a difference, once there, to last.
      while (lo + 1 < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (run_to(image, schedule, Engine::Interpreter, mid) == run_to(image, schedule, Engine::Jit, mid)) lo = mid;
        else hi = mid;
      }
      const After a = run_to(image, schedule, Engine::Interpreter, hi);
      const After b = run_to(image, schedule, Engine::Jit, hi);
      ADD_FAILURE() << "the engines first differ after instruction " << hi << "\ninterp: " << a.state
                    << "\njit:    " << b.state << (a.memory == b.memory ? "" : "\nand RAM differs")
                    << (a.message == b.message ? "" : "\nand the message stream differs");
    }
  }
}

TEST_F(Gen, TheExampleCoreLockStepsWithThem) {
  // Seeds 1-6, then 1-2 with --no-traps.
  for (std::uint64_t run_index = 1; run_index <= 8; ++run_index) {
    GenOptions options;
    options.no_traps = run_index > 6;
    options.seed = options.no_traps ? run_index - 6 : run_index;
    const std::uint64_t seed = options.seed;
    const fs::path path = scratch("gen.elf");
    const GeneratedImage program = generate_program(options);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(program.elf.data()), static_cast<std::streamsize>(program.elf.size()));
    // Both builds of the core: the programs have no load-delay hazard.
    for (const Schedule& schedule : kSchedules) {
      for (const char* sim : {THRICE_CORE_SIM, THRICE_CORE_SIM_LOAD_DELAY}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (options.no_traps ? " --no-traps, " : ", ") + schedule.name +
                     ", " + sim);
        const fs::path capture = scratch("capture.bin");
        std::vector<std::string> argv = {sim, path.string(), "1", "--message", capture.string()};
        if (schedule.tick != 0) {
          argv.insert(argv.end(), {"--status", std::to_string(schedule.status), "--irq-every",
                                   std::to_string(schedule.tick)});
        }
        const test::ProcessResult run = test::run_process(argv);
        EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
        const std::vector<std::uint8_t> got = read_bytes(capture);
        EXPECT_EQ(std::string(got.begin(), got.end()), program.line);
      }
    }
  }
}

TEST_F(Gen, BadOptionsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // scratch() makes the directory exist, so a run that wrongly went ahead could write the file and
  // the last check would see it.
  const std::string out = scratch("x.elf").string();
  // Bad usage ends with status 2, a file that cannot be opened with 1. The lengths 0 and 1501 lie
  // just outside each end of the range. The text for --seed -3 is a prefix, since only as much of
  // stderr as message holds is compared.
  const std::vector<Case> cases = {
      {{"--seed", "1"}, 2, "thrice: --output is required\n"},
      {{"-o", out}, 2, "thrice: --seed is required\n"},
      {{"--seed", "-3", "-o", out}, 2, "thrice: --seed: "},
      {{"--seed", "1", "-o", out, "--length", "0"}, 2, "thrice: --length: 0 is not from 1 to 1500 groups\n"},
      {{"--seed", "1", "-o", out, "--length", "1501"}, 2, "thrice: --length: 1501 is not from 1 to 1500 groups\n"},
      {{"--seed", "1", "-o", out, "--repeat", "0"}, 2, "thrice: --repeat: 0 is not from 1 to 1000\n"},
      {{"--seed", "1", "-o", "/nonexistent/dir/x.elf"}, 1,
       "thrice: /nonexistent/dir/x.elf: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {test::tool_path(), "gen"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(c.status)) << test::describe(argv, run);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << test::describe(argv, run);
    // The first newline must be the last character. The prefix check above is needed too: with
    // empty stderr both sides here would be npos.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(out)) << "a refused run wrote its file";
}

}  // namespace
}  // namespace thrice
