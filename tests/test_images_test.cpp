// The self-checking test images of images/, built by the cross assembler:
// each prints its pass line, byte for byte, on both engines and lock-steps
// with the example core; together they retire every MIPS-I integer
// instruction and raise every exception kind, as the board's own
// statistics count them; and every fault the example core can plant is
// caught by at least one of them, at the first retirement where the core's
// state departs from the board's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

struct TestImage {
  const char* name;
  const char* pass_line;
  std::uint64_t tick;  // the interrupt request every N instructions it needs; 0 none
};

// What each image prints when it passes; the counts are its checks.
const std::vector<TestImage> kImages = {
    {"alu", "alu: pass, 1428 checks\r\n", 0},
    {"branch", "branch: pass, 93 checks\r\n", 0},
    {"memory", "memory: pass, 157 checks\r\n", 0},
    {"exceptions", "exceptions: pass, 360 checks\r\n", 0},
    {"cop0", "cop0: pass, 47 checks\r\n", 0},
    {"interrupts", "interrupts: pass, 15 checks\r\n", 100},
};

std::string image_file(const TestImage& image) { return test::bin_dir() + "/tests/" + image.name + ".elf"; }

fs::path scratch_dir() { return fs::temp_directory_path() / ("thrice_test_images_" + std::to_string(::getpid())); }

fs::path scratch(const std::string& name) {
  fs::create_directories(scratch_dir());
  return scratch_dir() / name;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TestImages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TestImage& image : kImages) {
      if (!fs::exists(image_file(image))) GTEST_SKIP() << "the test images were not built (no cross binutils)";
    }
  }
  void TearDown() override { fs::remove_all(scratch_dir()); }
};

std::vector<std::string> run_argv(const TestImage& image, const std::string& engine) {
  std::vector<std::string> argv = {test::tool_path(), "run", image_file(image), "--lines", "1", "--format", "raw",
                                   "--engine", engine};
  if (image.tick != 0) argv.insert(argv.end(), {"--tick", std::to_string(image.tick)});
  return argv;
}

TEST_F(TestImages, EachPrintsItsPassLineOnBothEngines) {
  for (const TestImage& image : kImages) {
    for (const char* engine : {"interp", "jit"}) {
      SCOPED_TRACE(std::string(image.name) + " on " + engine);
      std::vector<std::string> argv = run_argv(image, engine);
      argv.push_back("-q");
      const test::ProcessResult run = test::run_process(argv);
      EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
      EXPECT_EQ(run.out, image.pass_line);
      EXPECT_EQ(run.err, "");
    }
  }
}

// Builds an image of one's own as the core builder's guide (docs/core-builders.md) says: the shared include, the
// images' linker script, and the header flags set to 0x00000001.
fs::path build_own_image(const std::string& name, const std::string& body) {
  const fs::path source = scratch(name + ".s"), object = scratch(name + ".o"), elf = scratch(name + ".elf");
  std::ofstream(source) << ".include \"common.inc\"\n        BOOT record_exception\nmain:\n"
                        << body << "\n        .section .rodata\nimage_name: .asciz \"" << name << "\"\n";
  const std::string images = test::source_dir() + "/images";
  const std::vector<std::vector<std::string>> steps = {
      {test::mips_as(), "-EB", "-march=r3000", "-mabi=32", "-non_shared", "-G0", "-I", images, "-o", object.string(),
       source.string()},
      {test::mips_ld(), "-EB", "-N", "--build-id=none", "-T", images + "/image.ld", "-o", elf.string(),
       object.string()},
  };
  for (const auto& argv : steps) {
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
  }
  // The guide's dd line.
  const std::vector<std::string> seal = {"/bin/sh", "-c",
                                         "printf '\\0\\0\\0\\1' | dd of='" + elf.string() +
                                             "' bs=1 seek=36 conv=notrunc status=none"};
  const test::ProcessResult run = test::run_process(seal);
  EXPECT_TRUE(run.exited(0)) << test::describe(seal, run);
  return elf;
}

// The verdict line itself: the check that failed, by number, with the
// value found and the value expected; a place that must not be reached;
// an exception nobody expected; and the count of checks in decimal.
TEST_F(TestImages, AFailedCheckNamesItselfAndItsValues) {
  if (test::mips_as().empty() || test::mips_ld().empty()) GTEST_FAIL() << "the cross binutils are needed";
  struct Case {
    const char* name;
    const char* body;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"value", "li $t0, 0x12345679\n CHECK $t0, 0x12345679\n CHECK $zero, 0\n CHECK $t0, 0x12345678\n j pass\n nop",
       "value: FAIL check 3: found 12345679, expected 12345678\r\n"},
      {"reached", "CHECK $zero, 0\n NOT_REACHED\n j pass\n nop", "reached: FAIL check 2: found 00000000, expected dead0000\r\n"},
      {"unexpected", "syscall\n j pass\n nop", "unexpected: FAIL check 1: found 00000020, expected eeee0000\r\n"},
      {"expected", "EXPECT_EXCEPTION 1f\n2: break\n NOT_REACHED\n1: CHECK_EXCEPTION EXC_BP, 2b, 0\n j pass\n nop",
       "expected: pass, 3 checks\r\n"},
      {"none", "j pass\n nop", "none: pass, 0 checks\r\n"},
      {"ten", "li $fp, 10\n j pass\n nop", "ten: pass, 10 checks\r\n"},
      {"many", "li $fp, 1000000007\n j pass\n nop", "many: pass, 1000000007 checks\r\n"},
      {"most", "li $fp, 0xffffffff\n j pass\n nop", "most: pass, 4294967295 checks\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path elf = build_own_image(c.name, c.body);
    const std::vector<std::string> argv = {test::tool_path(), "run", elf.string(), "--lines", "1", "--format", "raw",
                                           "-q"};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_EQ(run.out, c.line);
  }
}

// alu.s and memory.s are written by their scripts, which compute every
// expected value: what is built is what the scripts write today.
TEST_F(TestImages, TheWrittenSourcesAreWhatTheirScriptsWrite) {
  for (const char* name : {"alu", "memory"}) {
    SCOPED_TRACE(name);
    const std::string images = test::source_dir() + "/images/";
    const fs::path written = scratch(std::string(name) + ".s");
    const std::vector<std::string> argv = {THRICE_PYTHON, images + name + "_cases.py", written.string()};
    const test::ProcessResult run = test::run_process(argv);
    ASSERT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_TRUE(read_file(written) == read_file(images + name + ".s"))
        << "images/" << name << ".s differs from what images/" << name << "_cases.py writes";
  }
}

// The pairs "name": number of one JSON object in the tool's statistics.
std::map<std::string, std::uint64_t> json_object(const std::string& json, const std::string& key) {
  std::map<std::string, std::uint64_t> out;
  const std::size_t at = json.find("\"" + key + "\": {");
  if (at == std::string::npos) return out;
  const std::size_t end = json.find('}', at);
  const std::string body = json.substr(at, end - at);
  static const std::regex pair("\"([^\"]+)\": ([0-9]+)");
  for (std::sregex_iterator it(body.begin(), body.end(), pair), last; it != last; ++it) {
    out[(*it)[1].str()] = std::stoull((*it)[2].str());
  }
  return out;
}

TEST_F(TestImages, TogetherTheyCoverEveryIntegerInstructionAndExceptionKind) {
  std::map<std::string, std::uint64_t> mix, exceptions;
  std::printf("%-11s %12s %10s %10s  %s\n", "image", "instructions", "mnemonics", "exceptions", "kinds");
  for (const TestImage& image : kImages) {
    const fs::path stats = scratch(std::string(image.name) + ".json");
    std::vector<std::string> argv = run_argv(image, "interp");
    argv.insert(argv.end(), {"-q", "--stats-json", stats.string()});
    const test::ProcessResult run = test::run_process(argv);
    ASSERT_TRUE(run.exited(0)) << test::describe(argv, run);
    const std::string json = read_file(stats);
    const auto own_mix = json_object(json, "mix");
    const auto own_exceptions = json_object(json, "exceptions");
    std::uint64_t instructions = 0, taken = 0;
    std::string kinds;
    for (const auto& [name, n] : own_mix) mix[name] += n, instructions += n;
    for (const auto& [name, n] : own_exceptions) {
      exceptions[name] += n;
      taken += n;
      if (n != 0) kinds += (kinds.empty() ? "" : " ") + name;
    }
    std::printf("%-11s %12llu %10zu %10llu  %s\n", image.name, static_cast<unsigned long long>(instructions),
                own_mix.size(), static_cast<unsigned long long>(taken), kinds.c_str());
  }
  // SYSCALL and BREAK never retire: they count as covered by their
  // exceptions.
  mix["syscall"] += exceptions["Sys"];
  mix["break"] += exceptions["Bp"];
  std::size_t mnemonics = 0;
  for (std::size_t i = 0; i < kOpCount; ++i) {
    const Op op = static_cast<Op>(i);
    if (op == Op::Reserved || op == Op::CopUnusable) continue;
    ++mnemonics;
    EXPECT_GT(mix[std::string(mnemonic(op))], 0u) << mnemonic(op) << " is run by no test image";
  }
  std::size_t kinds = 0;
  for (const ExcCode code : {ExcCode::Int, ExcCode::AdEL, ExcCode::AdES, ExcCode::IBE, ExcCode::DBE, ExcCode::Sys,
                             ExcCode::Bp, ExcCode::RI, ExcCode::CpU, ExcCode::Ov}) {
    ++kinds;
    EXPECT_GT(exceptions[std::string(exc_name(code))], 0u) << exc_name(code) << " is raised by no test image";
  }
  std::size_t covered = 0;
  for (const auto& [name, n] : mix) covered += n != 0;
  std::printf("all images: %zu of %zu integer mnemonics run, %zu exception kinds of %zu raised\n", covered,
              mnemonics, kinds, kinds);
}

// A build of the example core: its lock-stepped and its free-running
// program.
struct CoreBuild {
  const char* name;
  const char* sim;
  const char* run;
};
void PrintTo(const CoreBuild& build, std::ostream* out) { *out << build.name; }
const CoreBuild kInterlocked = {"interlocked", THRICE_CORE_SIM, THRICE_CORE_RUN};
const CoreBuild kLoadDelay = {"load_delay", THRICE_CORE_SIM_LOAD_DELAY, THRICE_CORE_RUN_LOAD_DELAY};

std::vector<std::string> sim_argv(const TestImage& image, const std::string& capture,
                                  const CoreBuild& build = kInterlocked) {
  std::vector<std::string> argv = {build.sim, image_file(image), "1", "--message", capture};
  if (image.tick != 0) argv.insert(argv.end(), {"--irq-every", std::to_string(image.tick)});
  return argv;
}

// The example core with no model beside it, as on an FPGA: what the image
// prints on the message port.
std::vector<std::string> free_argv(const TestImage& image, const CoreBuild& build = kInterlocked) {
  std::vector<std::string> argv = {build.run, image_file(image), "1"};
  if (image.tick != 0) argv.insert(argv.end(), {"--irq-every", std::to_string(image.tick)});
  return argv;
}

// Each test in both builds of the core: loads interlocked, and with the
// R3000's load delay. The images are free of load-delay hazards, so both
// pass them, and a fault is caught at the same retirement in either.
class TestImagesOnCore : public TestImages, public ::testing::WithParamInterface<CoreBuild> {};
INSTANTIATE_TEST_SUITE_P(Builds, TestImagesOnCore, ::testing::Values(kInterlocked, kLoadDelay),
                         [](const ::testing::TestParamInfo<CoreBuild>& info) { return std::string(info.param.name); });

TEST_P(TestImagesOnCore, EachLockStepsWithTheExampleCoreAndPassesOnItAlone) {
  for (const TestImage& image : kImages) {
    SCOPED_TRACE(image.name);
    const fs::path capture = scratch("capture.bin");
    const std::vector<std::string> argv = sim_argv(image, capture.string(), GetParam());
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    EXPECT_EQ(read_file(capture), image.pass_line);

    const std::vector<std::string> alone = free_argv(image, GetParam());
    const test::ProcessResult free = test::run_process(alone);
    EXPECT_TRUE(free.exited(0)) << test::describe(alone, free);
    EXPECT_EQ(free.out, image.pass_line);
    EXPECT_EQ(free.err, "");
  }
}

TEST_F(TestImages, TheCoreOnItsOwnRefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string image = image_file(kImages[0]);
  const std::vector<Case> cases = {
      {{}, "thrice-core-run: needs IMAGE and LINES (usage: "},
      {{image, "0"}, "thrice-core-run: LINES: not a positive number: 0 (usage: "},
      {{image, "1", "--fault", "cosmic-ray"}, "thrice-core-run: --fault: no such fault: cosmic-ray ("},
      {{image, "1", "--irq-every"}, "thrice-core-run: --irq-every: needs a value ("},
      {{image, "1", "--status", "0x100000000"}, "thrice-core-run: --status: not a 32-bit number: 0x100000000 ("},
      {{image, "1", "--trace"}, "thrice-core-run: unknown option: --trace ("},
      // Options and faults of the lock-stepped simulation only.
      {{image, "1", "--message", "x"}, "thrice-core-run: unknown option: --message ("},
      {{image, "1", "--fault", "bus-byte-late"}, "thrice-core-run: --fault: no such fault: bus-byte-late ("},
      {{"missing.elf", "1"}, "thrice-core-run: missing.elf: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {THRICE_CORE_RUN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(2)) << test::describe(argv, run);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << test::describe(argv, run);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// One step of a board run: the state just before it and the event.
struct Step {
  std::array<std::uint32_t, 32> gpr{};
  std::uint32_t status = 0;
  std::uint32_t badvaddr = 0;
  Event event;
};

// The board's steps for an image, up to its pass line.
std::vector<Step> board_steps(const TestImage& image) {
  MachineConfig config;
  config.tick = image.tick;
  config.engine = Engine::Interpreter;
  Machine m(config);
  load_into(m, load_image_file(image_file(image)));
  std::vector<Step> steps;
  std::size_t lines = 0;
  while (lines == 0 && steps.size() < 200000) {
    Step s;
    for (unsigned r = 0; r < 32; ++r) s.gpr[r] = m.reg(r);
    s.status = m.cop0(cop0::kStatus);
    s.badvaddr = m.cop0(cop0::kBadVAddr);
    s.event = m.step();
    const Event& e = s.event;
    if (e.kind == Event::Kind::Retired && e.stored && e.store_address == 0xFF0 && (e.store_value & 0xFF) == '\n') {
      ++lines;
    }
    steps.push_back(s);
  }
  return steps;
}

// Every exception kind is taken with Cause.BD clear and with it set (the
// victim in a branch's delay slot), by the board's own events.
TEST_F(TestImages, EveryExceptionKindIsTakenInAndOutOfADelaySlot) {
  std::map<ExcCode, std::array<std::uint64_t, 2>> taken;  // [BD clear, BD set]
  for (const TestImage& image : kImages) {
    for (const Step& s : board_steps(image)) {
      if (s.event.kind == Event::Kind::Exception) ++taken[s.event.exc][(s.event.cause & cop0::kCauseBD) != 0];
    }
  }
  for (const ExcCode code : {ExcCode::Int, ExcCode::AdEL, ExcCode::AdES, ExcCode::IBE, ExcCode::DBE, ExcCode::Sys,
                             ExcCode::Bp, ExcCode::RI, ExcCode::CpU, ExcCode::Ov}) {
    std::printf("%-5s BD clear %4llu, BD set %4llu\n", std::string(exc_name(code)).c_str(),
                static_cast<unsigned long long>(taken[code][0]), static_cast<unsigned long long>(taken[code][1]));
    EXPECT_GT(taken[code][0], 0u) << exc_name(code) << " with BD clear";
    EXPECT_GT(taken[code][1], 0u) << exc_name(code) << " with BD set";
  }
}

bool retired(const Event& e, Op op) { return e.kind == Event::Kind::Retired && e.op == op; }

bool conditional_branch(Op op) {
  return op == Op::Beq || op == Op::Bne || op == Op::Blez || op == Op::Bgtz || op == Op::Bltz || op == Op::Bgez ||
         op == Op::Bltzal || op == Op::Bgezal;
}

// A conditional branch that retired and was taken, from its operands.
bool branch_taken(const Step& s) {
  const Event& e = s.event;
  if (e.kind != Event::Kind::Retired || !conditional_branch(e.op)) return false;
  const Instruction i(e.word);
  const std::uint32_t a = s.gpr[i.rs()], b = s.gpr[i.rt()];
  const auto sa = static_cast<std::int32_t>(a);
  switch (e.op) {
    case Op::Beq: return a == b;
    case Op::Bne: return a != b;
    case Op::Blez: return sa <= 0;
    case Op::Bgtz: return sa > 0;
    case Op::Bltz:
    case Op::Bltzal: return sa < 0;
    default: return sa >= 0;  // bgez, bgezal
  }
}

std::uint32_t pop_status(std::uint32_t s) { return (s & ~0xFu) | ((s >> 2) & 0xFu); }

// A planted fault, and where in a board run it first makes the core's
// state (registers, coprocessor 0, or what it puts on the bus) differ from
// the board's: the count of that retirement or exception, or none when the
// run never meets the fault's situation.
struct Fault {
  const char* name;
  std::function<std::optional<std::uint64_t>(const std::vector<Step>&)> first;
};

// The first step that satisfies `differs`, as its count.
std::optional<std::uint64_t> first_where(const std::vector<Step>& steps,
                                         const std::function<bool(const Step&)>& differs) {
  for (const Step& s : steps) {
    if (differs(s)) return s.event.count;
  }
  return std::nullopt;
}

#define FIRST(...) \
  [](const std::vector<Step>& steps) { return first_where(steps, [](const Step& s) { __VA_ARGS__ }); }

const std::vector<Fault>& faults() {
  static const std::vector<Fault> kFaults = {
      {"delay-slot-skipped",
       [](const std::vector<Step>& steps) -> std::optional<std::uint64_t> {
         // At a taken branch's delay slot, which the core skips, whether
         // the slot retires or raises an exception.
         for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
           if (branch_taken(steps[i])) return steps[i + 1].event.count;
         }
         return std::nullopt;
       }},
      {"lb-zero-extends",
       FIRST(return retired(s.event, Op::Lb) && s.event.dest == Dest::Gpr && (s.event.dest_value & 0x80) != 0;)},
      {"link-off-by-four",
       FIRST(const Op op = s.event.op; return s.event.kind == Event::Kind::Retired && s.event.dest == Dest::Gpr &&
                                              (op == Op::Jal || op == Op::Jalr || op == Op::Bltzal ||
                                               op == Op::Bgezal);)},
      {"epc-ignores-delay-slot",
       FIRST(return s.event.kind == Event::Kind::Exception && (s.event.cause & cop0::kCauseBD) != 0;)},
      {"sra-as-srl",
       FIRST(const Instruction i(s.event.word); return retired(s.event, Op::Sra) && s.event.dest == Dest::Gpr &&
                                                       (s.gpr[i.rt()] >> 31) != 0 && i.shamt() != 0;)},
      {"sltu-signed",
       FIRST(const Instruction i(s.event.word); const std::uint32_t a = s.gpr[i.rs()], b = s.gpr[i.rt()];
             return retired(s.event, Op::Sltu) && s.event.dest == Dest::Gpr &&
                    (a < b) != (static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b));)},
      {"mult-unsigned",
       FIRST(const Instruction i(s.event.word); const std::uint32_t a = s.gpr[i.rs()], b = s.gpr[i.rt()];
             const std::uint64_t u = std::uint64_t{a} * b;
             const auto p = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(a)} *
                                                       static_cast<std::int32_t>(b));
             return retired(s.event, Op::Mult) && u != p;)},
      {"srlv-unmasked",
       FIRST(const Instruction i(s.event.word); const std::uint32_t amount = s.gpr[i.rs()];
             return retired(s.event, Op::Srlv) && s.event.dest == Dest::Gpr && (amount >> 5) != 0 &&
                    (s.gpr[i.rt()] >> (amount & 31)) != 0;)},
      {"div-remainder-sign",
       FIRST(const Instruction i(s.event.word); const auto a = static_cast<std::int32_t>(s.gpr[i.rs()]);
             const auto b = static_cast<std::int32_t>(s.gpr[i.rt()]);
             return retired(s.event, Op::Div) && b != 0 && !(b == -1) && a % b < 0;)},
      {"jalr-links-ra",
       FIRST(return retired(s.event, Op::Jalr) && Instruction(s.event.word).rd() != 31;)},
      {"bltzal-links-when-taken",
       FIRST(const auto v = static_cast<std::int32_t>(s.gpr[Instruction(s.event.word).rs()]);
             return (retired(s.event, Op::Bltzal) && v >= 0) || (retired(s.event, Op::Bgezal) && v < 0);)},
      {"badvaddr-unset",
       FIRST(return s.event.kind == Event::Kind::Exception &&
                    (s.event.exc == ExcCode::AdEL || s.event.exc == ExcCode::AdES) && s.event.badvaddr != s.badvaddr;)},
      {"rfe-pops-twice",
       FIRST(return retired(s.event, Op::Rfe) && pop_status(pop_status(s.status)) != pop_status(s.status);)},
      {"mtc0-status-low-half",
       FIRST(const Instruction i(s.event.word);
             return retired(s.event, Op::Mtc0) && i.rd() == cop0::kStatus && (s.gpr[i.rt()] >> 16) != (s.status >> 16);)},
      {"sub-no-overflow",
       FIRST(return s.event.kind == Event::Kind::Exception && s.event.exc == ExcCode::Ov &&
                    decode(s.event.word) == Op::Sub;)},
      {"port-byte-twice",
       FIRST(return retired(s.event, Op::Sb) && s.event.store_address == 0xFF0;)},
      {"trap-writes-dest",
       FIRST(const Instruction i(s.event.word);
             const unsigned dest = decode(s.event.word) == Op::Addi ? i.rt() : i.rd();
             return s.event.kind == Event::Kind::Exception && s.event.exc == ExcCode::Ov && dest != 0;)},
      {"blez-ignores-zero",
       FIRST(return retired(s.event, Op::Blez) && s.gpr[Instruction(s.event.word).rs()] == 0;)},
  };
  return kFaults;
}

#undef FIRST

// Every fault is caught by at least one image at the first retirement (or
// exception) where the core's state departs from the board's, and every
// image that meets the fault catches it there: the kit compares
// coprocessor 0 at each retirement and checks each port store on the bus.
TEST_P(TestImagesOnCore, EveryPlantedFaultIsCaughtByAShippedImage) {
  std::map<std::string, std::vector<Step>> steps;
  for (const TestImage& image : kImages) steps[image.name] = board_steps(image);

  // The first "count N pc" of the report names where the lock-step stopped.
  static const std::regex report("count ([0-9]+) pc ");
  std::printf("the core's build: %s\n", GetParam().name);
  std::printf("%-24s %-11s %9s %12s  %s\n", "fault", "image", "caught at", "first change", "the image alone prints");
  for (const Fault& fault : faults()) {
    SCOPED_TRACE(fault.name);
    bool caught = false, shown_alone = false;
    for (const TestImage& image : kImages) {
      const std::optional<std::uint64_t> first = fault.first(steps[image.name]);
      if (!first) continue;
      const fs::path capture = scratch("fault.bin");
      std::vector<std::string> argv = sim_argv(image, capture.string(), GetParam());
      argv.insert(argv.end(), {"--fault", fault.name});
      const test::ProcessResult run = test::run_process(argv);
      std::smatch m;
      std::string where;
      if (run.exited(1) && std::regex_search(run.err, m, report)) {
        const std::uint64_t at = std::stoull(m[1].str());
        where = std::to_string(at);
        caught = true;
        EXPECT_EQ(at, *first) << image.name << ": the lock-step caught it late or early\n"
                              << test::describe(argv, run);
      } else {
        ADD_FAILURE() << image.name << ": not caught\n" << test::describe(argv, run);
        where = "-";
      }
      // The same core and fault with no model beside it: the image's own
      // verdict, or nothing when the core hangs before it.
      std::vector<std::string> alone = free_argv(image, GetParam());
      alone.insert(alone.end(), {"--fault", fault.name});
      const test::ProcessResult free = test::run_process(alone);
      std::string verdict = free.out.substr(0, free.out.find('\r'));
      if (free.out != image.pass_line) shown_alone = true;
      if (!free.exited(0)) verdict = "(no line: " + free.err.substr(0, free.err.find('\n')) + ")";
      std::printf("%-24s %-11s %9s %12llu  %s\n", fault.name, image.name, where.c_str(),
                  static_cast<unsigned long long>(*first), verdict.c_str());
    }
    EXPECT_TRUE(caught) << "no image meets the fault's situation, or none catches it";
    EXPECT_TRUE(shown_alone) << "no image shows the fault by itself";
  }
}

}  // namespace
}  // namespace thrice
