// --load-delay and --hazards on the tool's commands that run the board:
// `run` (with its trace) and `verify --board`, on a small image built here
// that meets a load-delay hazard and then an MFHI/MTHI hazard in a loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/elf_builder.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

// v0 <- 'A'; v0 <- the word at 0x100 (an LF); store v0's low byte to the
// message port in the load's delay slot: 'A' with the load delay, the LF
// without. Then MFHI and MTHI for ever.
constexpr const char* kProgram =
    "addiu $v0, $zero, 0x41\n"
    "lw $v0, 0x100($zero)\n"
    "sb $v0, 0xff0($zero)\n"
    "nop\n"
    "1: mfhi $t0\n"
    "mthi $t0\n"
    "b 1b\n"
    "nop\n";

class ToolHazards : public test::AsmTest {
 protected:
  void SetUp() override {
    test::AsmTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(test::tool_path())) GTEST_SKIP() << "no tool at " << test::tool_path();
    std::string pattern = (fs::temp_directory_path() / "thrice-hazards-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::vector<std::uint8_t> code = test::assemble(kProgram, 0);
    code.resize(0x104, 0);
    code[0x103] = '\n';
    test::ElfBuilder b;
    b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, code));
    b.symbols.push_back(test::symbol("main", 0, 0x20));
    const std::vector<std::uint8_t> bytes = b.build().bytes;
    image_ = (dir_ / "hazards.elf").string();
    test::write_file(image_, bytes);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  test::ProcessResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), test::tool_path());
    argv_ = args;
    return test::run_process(args);
  }
  std::string describe(const test::ProcessResult& r) const { return test::describe(argv_, r); }

  fs::path dir_;
  std::string image_;
  std::vector<std::string> argv_;
};

constexpr const char* kLoadLine =
    "thrice: hazard: count 3 pc 00000008 <main+0x8> sb v0,4080(zero): load-delay (reads v0 in the load delay "
    "slot of lw v0,256(zero) at 00000004 <main+0x4>)\n";
constexpr const char* kHiLoLine =
    "thrice: hazard: count 6 pc 00000014 <main+0x14> mthi t0: hi-lo (writes HI within two instructions after "
    "mfhi t0 at 00000010 <main+0x10>)\n";

TEST_F(ToolHazards, ReportNamesEachPlaceOnceAndCountsThem) {
  for (const char* engine : {"interp", "jit"}) {
    const test::ProcessResult r = tool({"run", image_, "--hazards", "report", "--instructions", "100", "--engine", engine});
    ASSERT_TRUE(r.exited(0)) << describe(r);
    EXPECT_EQ(r.out, "\n");
    // 100 instructions: the load's reader, then MTHI once in each of the
    // 24 loops of four after the first five instructions.
    EXPECT_EQ(r.err, std::string(kLoadLine) + kHiLoLine +
                         "thrice: stopped: instruction limit after 100 instructions\n"
                         "thrice: hazards: 25 met, at 2 places\n")
        << describe(r);
  }
}

TEST_F(ToolHazards, ErrorStopsBeforeTheFirst) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {"--load-delay"}, {"--trace", "-"}, {"--stats"}}) {
    std::vector<std::string> args = {"run", image_, "--hazards=error", "--instructions", "100"};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::ProcessResult r = tool(args);
    ASSERT_TRUE(r.exited(1)) << describe(r);
    // The store never ran: nothing reached the port.
    EXPECT_EQ(r.out.find('\n') == std::string::npos ? r.out : r.out.substr(r.out.rfind('\n') + 1), "");
    EXPECT_NE(r.err.find(std::string(kLoadLine) + "thrice: stopped: hazard after 2 instructions\n"),
              std::string::npos)
        << describe(r);
  }
}

TEST_F(ToolHazards, LoadDelayGivesTheOldValueOnBothEngines) {
  for (const char* engine : {"interp", "jit"}) {
    const test::ProcessResult delayed =
        tool({"run", image_, "--load-delay", "--instructions", "10", "-q", "--engine", engine});
    ASSERT_TRUE(delayed.exited(0)) << describe(delayed);
    EXPECT_EQ(delayed.out, "A");
    const test::ProcessResult plain = tool({"run", image_, "--instructions", "10", "-q", "--engine", engine});
    EXPECT_EQ(plain.out, "\n");
  }
}

TEST_F(ToolHazards, VerifyOnTheBoardStopsAtAHazard) {
  const test::ProcessResult r = tool({"verify", "--board", "--image", image_, "--hazards", "error", "--lines", "2"});
  EXPECT_TRUE(r.exited(1)) << describe(r);
  EXPECT_EQ(r.err, std::string(kLoadLine) + "thrice: board: stopped at a hazard after 0 matching lines\n")
      << describe(r);
}

// The demo image meets no hazard.
TEST_F(ToolHazards, TheDemoImageMeetsNone) {
  if (!fs::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  const test::ProcessResult run = tool({"run", test::image_path(), "--lines", "20", "--hazards", "report"});
  EXPECT_TRUE(run.exited(0)) << describe(run);
  EXPECT_NE(run.err.find("thrice: hazards: none\n"), std::string::npos) << describe(run);
  const test::ProcessResult verify = tool({"verify", "--board", "--lines", "20", "--hazards", "error", "--load-delay"});
  EXPECT_TRUE(verify.exited(0)) << describe(verify);
  EXPECT_EQ(verify.out, "board: ok, 20 lines match\n");
}

TEST_F(ToolHazards, BadUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"run", image_, "--hazards", "nope"}, "thrice: --hazards: 'nope' is not one of report,error\n"},
      {{"run", image_, "--hazards"}, "thrice: --hazards: needs a value\n"},
      {{"run", image_, "--load-delay=maybe"}, "thrice: --load-delay: 'maybe' is not a value it takes\n"},
      {{"verify", "capture.txt", "--load-delay"}, "thrice: --load-delay: only with --board\n"},
      {{"verify", "capture.txt", "--hazards", "report"}, "thrice: --hazards: only with --board\n"},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r = tool(c.args);
    EXPECT_TRUE(r.exited(2)) << describe(r);
    EXPECT_EQ(r.err, c.err) << describe(r);
  }
  const test::ProcessResult help = tool({"help", "run"});
  EXPECT_NE(help.out.find("--load-delay"), std::string::npos);
  EXPECT_NE(help.out.find("--hazards MODE"), std::string::npos);
  const test::ProcessResult verify_help = tool({"help", "verify"});
  EXPECT_NE(verify_help.out.find("--load-delay"), std::string::npos);
  EXPECT_NE(verify_help.out.find("--hazards MODE"), std::string::npos);
}

}  // namespace
}  // namespace thrice
