// Every program the project ships is hazard-free: the demo image, each test
// image and what `thrice gen` writes by default meet none of the cases the
// MIPS-I architecture leaves open, under interrupts too, and so print the
// same streams after the same counts with the R3000's load delay as
// without. `thrice gen --hazards` meets them on purpose.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/gen.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kLineFeed = 0x0A;

// A run's schedule of interrupt requests: Status at reset and the tick.
struct Schedule {
  const char* name;
  std::uint32_t status;
  std::uint64_t tick;
};
constexpr Schedule kQuiet = {"no interrupts", 0, 0};

// The streams of a run, stopped after `lines` message lines.
struct Streams final : PortSink {
  explicit Streams(std::uint64_t lines) : lines_left(lines) {}
  bool port_byte(Port port, std::uint8_t byte) override {
    (port == Port::Message ? message : console) += static_cast<char>(byte);
    if (port == Port::Message && byte == kLineFeed) --lines_left;
    return lines_left != 0;
  }
  std::uint64_t lines_left;
  std::string message, console;
};

struct Collected final : HazardSink {
  bool hazard(const Hazard& h) override {
    std::ostringstream line;
    line << hazard_name(h.kind) << " at count " << h.count << ", pc 0x" << std::hex << h.pc << " ("
         << disassemble(h.word, h.pc).text() << ") after 0x" << h.earlier_pc << " ("
         << disassemble(h.earlier_word, h.earlier_pc).text() << ")";
    if (found.size() < 5) found.push_back(line.str());
    ++count;
    ++kinds[h.kind];
    return true;
  }
  std::vector<std::string> found;  // the first few
  std::uint64_t count = 0;
  std::map<HazardKind, std::uint64_t> kinds;
};

struct Outcome {
  std::string message, console;
  std::uint64_t retired = 0;
  StopReason stop = StopReason::InstructionLimit;
  bool operator==(const Outcome&) const = default;
};

// Runs `image` on the interpreter to its `lines`-th message line (or
// `instructions`), every instruction checked for hazards.
Outcome run(const LoadedImage& image, const Schedule& schedule, bool load_delay, std::uint64_t lines,
            std::uint64_t instructions, Collected& hazards) {
  MachineConfig config;
  config.engine = Engine::Interpreter;
  config.reset_status = schedule.status;
  config.tick = schedule.tick;
  config.load_delay = load_delay;
  Machine m(config);
  load_into(m, image);
  Streams streams(lines);
  m.set_sink(&streams);
  m.set_hazard_sink(&hazards);
  const StopReason stop = m.run(RunLimits{.until = instructions});
  return {streams.message, streams.console, m.counters().instructions, stop};
}

// The program runs hazard-free, and the same with the load delay.
void expect_hazard_free(const LoadedImage& image, const Schedule& schedule, std::uint64_t lines,
                        std::uint64_t instructions, const std::string& expected_message_start) {
  SCOPED_TRACE(schedule.name);
  Collected plain_hazards, delayed_hazards;
  const Outcome plain = run(image, schedule, false, lines, instructions, plain_hazards);
  const Outcome delayed = run(image, schedule, true, lines, instructions, delayed_hazards);
  EXPECT_EQ(plain_hazards.count, 0u) << "first: " << ::testing::PrintToString(plain_hazards.found);
  EXPECT_EQ(delayed_hazards.count, 0u) << "first: " << ::testing::PrintToString(delayed_hazards.found);
  EXPECT_EQ(plain.message.substr(0, expected_message_start.size()), expected_message_start);
  EXPECT_EQ(plain.message, delayed.message) << "--load-delay changes the message stream";
  EXPECT_EQ(plain.console, delayed.console) << "--load-delay changes the console stream";
  EXPECT_EQ(plain.retired, delayed.retired) << "--load-delay changes the count";
  EXPECT_EQ(plain.stop, delayed.stop);
}

struct TestImage {
  const char* name;
  const char* pass_line;
  Schedule schedule;  // the interrupts it documents
};
const TestImage kImages[] = {
    {"alu", "alu: pass, 1428 checks\r\n", kQuiet},
    {"branch", "branch: pass, 93 checks\r\n", kQuiet},
    {"memory", "memory: pass, 157 checks\r\n", kQuiet},
    {"exceptions", "exceptions: pass, 360 checks\r\n", kQuiet},
    {"cop0", "cop0: pass, 47 checks\r\n", kQuiet},
    {"interrupts", "interrupts: pass, 15 checks\r\n", {"tick 100", 0, 100}},
};

std::string image_file(const TestImage& image) { return test::bin_dir() + "/tests/" + image.name + ".elf"; }

TEST(HazardFree, EachTestImage) {
  for (const TestImage& t : kImages) {
    if (!fs::exists(image_file(t))) GTEST_SKIP() << "the test images were not built (no cross binutils)";
    SCOPED_TRACE(t.name);
    const LoadedImage image = load_image_file(image_file(t));
    expect_hazard_free(image, t.schedule, 1, 1'000'000, t.pass_line);
  }
}

// The demo, quiet and under ticks as short as its entry allows (see the
// core builder's guide, docs/core-builders.md: N >= 9), with exceptions of its own too.
TEST(HazardFree, TheDemoImage) {
  if (!fs::exists(test::image_path())) GTEST_SKIP() << test::image_path() << " is not built";
  const LoadedImage image = load_image_file(test::image_path());
  for (const Schedule& schedule :
       {kQuiet, Schedule{"tick 9", 1, 9}, Schedule{"tick 97", 1, 97}, Schedule{"tick 1000", 1, 1000}}) {
    expect_hazard_free(image, schedule, 400, 1'000'000, "Mult by 3\r\n");
  }
}

GeneratedImage generate(std::uint64_t seed, bool hazards) {
  GenOptions options;
  options.seed = seed;
  options.hazards = hazards;
  return generate_program(options);
}

// Every gen program to its line, with and without interrupts (a tick of 9
// or more, as its entry allows).
TEST(HazardFree, GenProgramsByDefault) {
  const Schedule schedules[] = {kQuiet, {"tick 9", 1, 9}, {"tick 13", 1, 13}, {"tick 37", 1, 37}};
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedImage program = generate(seed, false);
    const LoadedImage image = load_image(program.elf, "gen.elf");
    for (const Schedule& schedule : schedules) expect_hazard_free(image, schedule, 1, 200'000, program.line);
  }
}

// With --hazards the programs meet both kinds they may, and still print
// their line on the board, which interlocks by default.
TEST(HazardFree, GenHazardsOnPurpose) {
  std::map<HazardKind, std::uint64_t> kinds;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedImage program = generate(seed, true);
    EXPECT_NE(program.elf, generate(seed, false).elf);
    Collected hazards;
    const Outcome plain = run(load_image(program.elf, "gen.elf"), kQuiet, false, 1, 200'000, hazards);
    EXPECT_EQ(plain.message, program.line);
    EXPECT_GT(hazards.kinds[HazardKind::LoadDelay], 0u);
    for (const auto& [kind, n] : hazards.kinds) kinds[kind] += n;
  }
  EXPECT_GT(kinds[HazardKind::HiLo], 0u);
  // Only the two that a core which interlocks runs as the board does.
  EXPECT_EQ(kinds.size(), 2u);
}

// The same through the tool, as a core builder runs it: `--hazards error`
// passes, and `--load-delay` prints the same bytes.
fs::path scratch_dir() { return fs::temp_directory_path() / ("thrice_hazard_free_" + std::to_string(::getpid())); }

class HazardFreeTool : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch_dir()); }
};

TEST_F(HazardFreeTool, RunsWithHazardsAsAnErrorAndTheLoadDelay) {
  struct Program {
    std::string name;
    std::string file;
    std::vector<std::string> options;
  };
  std::vector<Program> programs;
  if (fs::exists(test::image_path())) {
    programs.push_back({"demo", test::image_path(), {"--lines", "200"}});
    programs.push_back({"demo under ticks", test::image_path(), {"--lines", "200", "--status", "1", "--tick", "9"}});
    // A fault enables the interrupts: the entry writes Status 1.
    programs.push_back({"demo after a fault", test::image_path(), {"--lines", "200", "--fault", "Sys@1000", "--tick", "50"}});
    programs.push_back({"demo under a recurring fault", test::image_path(), {"--events", "5000", "--fault-at", "RI@msg_puts"}});
  }
  for (const TestImage& t : kImages) {
    if (!fs::exists(image_file(t))) continue;
    std::vector<std::string> options = {"--lines", "1"};
    if (t.schedule.tick != 0) options.insert(options.end(), {"--tick", std::to_string(t.schedule.tick)});
    programs.push_back({t.name, image_file(t), options});
  }
  fs::create_directories(scratch_dir());
  for (const std::uint64_t seed : {3, 7, 40}) {
    const std::string file = (scratch_dir() / ("gen" + std::to_string(seed) + ".elf")).string();
    const test::ProcessResult gen =
        test::run_process({test::tool_path(), "gen", "--seed", std::to_string(seed), "-o", file});
    ASSERT_TRUE(gen.exited(0)) << gen.err;
    programs.push_back({"gen " + std::to_string(seed), file, {"--lines", "1", "--status", "1", "--tick", "13"}});
  }
  ASSERT_FALSE(programs.empty());
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    std::string message[2], console[2];
    for (int delayed = 0; delayed < 2; ++delayed) {
      const fs::path console_file = scratch_dir() / "console.bin";
      std::vector<std::string> argv = {test::tool_path(), "run",    p.file,   "--format", "raw", "-q",
                                       "--console",       console_file.string(), "--hazards", "error"};
      argv.insert(argv.end(), p.options.begin(), p.options.end());
      if (delayed) argv.push_back("--load-delay");
      const test::ProcessResult r = test::run_process(argv);
      EXPECT_TRUE(r.exited(0)) << test::describe(argv, r);
      EXPECT_EQ(r.err, "") << test::describe(argv, r);
      message[delayed] = r.out;
      std::ifstream in(console_file, std::ios::binary);
      console[delayed].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_FALSE(message[0].empty() && console[0].empty());
    EXPECT_EQ(message[0], message[1]);
    EXPECT_EQ(console[0], console[1]);
  }
}

}  // namespace
}  // namespace thrice
