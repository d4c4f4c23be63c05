// Small mends of the tool, each with the case that showed the fault: two
// outputs naming one file, two runs writing one trace, repeated faults at
// one count, option values that mean nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "help_format.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tool(std::vector<std::string> args) {
  args.insert(args.begin(), test::tool_path());
  return args;
}

class Mends : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
    dir_ = fs::path(testing::TempDir()) / ("mends_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string in_dir(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

struct RefusedCase {
  std::vector<std::string> args;
  int status;
  std::string err;  // the start of stderr
};

TEST_F(Mends, OutputsThatWouldOverwriteEachOtherAreRefused) {
  const std::string x = in_dir("x.out");
  const std::string dotted = (dir_ / "." / "x.out").string();
  const RefusedCase kCases[] = {
      {{"run", "--lines", "3", "--console", x, "--trace", x}, 1,
       "thrice: --trace: " + x + " is also the --console file; give each output a file of its own\n"},
      {{"run", "--lines", "3", "--console", x, "--trace", dotted}, 1,
       "thrice: --trace: " + dotted + " is also the --console file"},
      {{"run", "--lines", "3", "--trace", x, "--stats-json", x}, 1,
       "thrice: --stats-json: " + x + " is also the --trace file"},
      {{"run", "--lines", "2", "--trace-from", "0", "--trace", x}, 2,
       "thrice: --trace-from: the first instruction is 1; give 1 or more\n"},
  };
  for (const RefusedCase& c : kCases) {
    for (bool exists : {false, true}) {
      fs::remove(x);
      if (exists) test::write_file(x, "old");
      const test::ProcessResult result = test::run_process(tool(c.args));
      EXPECT_TRUE(result.exited(c.status)) << test::describe(tool(c.args), result);
      EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << test::describe(tool(c.args), result);
      EXPECT_EQ(result.out, "");
    }
  }
  // The file stdout writes is no second output either.
  test::write_file(x, "old");
  const test::ProcessResult also_stdout = test::run_process(
      {"/bin/sh", "-c", "'" + test::tool_path() + "' run --lines 3 --trace '" + x + "' > '" + x + "'"});
  EXPECT_TRUE(also_stdout.exited(1)) << also_stdout.err;
  EXPECT_EQ(also_stdout.err, "thrice: --trace: " + x + " is also stdout; give - to write it there\n");
  // A device takes any number of outputs.
  const test::ProcessResult null =
      test::run_process(tool({"run", "--lines", "2", "--console", "/dev/null", "--trace", "/dev/null"}));
  EXPECT_TRUE(null.exited(0)) << null.err;
}

// A second run that would write a trace another run is writing is refused
// and leaves the file alone.
TEST_F(Mends, ASecondRunDoesNotTearAnotherRunsTrace) {
  const std::string trace = in_dir("trace.txt");
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(60);
  test::Process first(tool({"run", "--trace", trace, "--console", "/dev/null"}), options);
  // The first run has the file once its trace has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && (!fs::exists(trace) || fs::file_size(trace) == 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(fs::file_size(trace), 0u);
  const test::ProcessResult second = test::run_process(tool({"run", "--lines", "3", "--trace", trace}));
  EXPECT_TRUE(second.exited(1)) << second.err;
  EXPECT_EQ(second.err, "thrice: " + trace + ": another thrice is writing this file\n");
  EXPECT_EQ(second.out, "");
  first.signal(SIGTERM);
  const test::ProcessResult ended = first.finish();
  EXPECT_TRUE(ended.exited(143)) << ended.err;
  // The first run's trace is whole: every line ends, and none was cut short.
  const std::string text = test::read_file(trace);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST_F(Mends, AFaultRepeatedAtOneCountIsNoted) {
  const test::ProcessResult result =
      test::run_process(tool({"run", "--lines", "2", "--instructions", "2000", "--fault", "Sys@5", "--fault",
                              "Bp@5", "--fault", "Sys@9", "--console", "/dev/null"}));
  EXPECT_TRUE(result.exited(0)) << result.err;
  EXPECT_NE(result.err.find("thrice: note: --fault at count 5 given 2 times: each after the first strikes the "
                            "handler's first instruction, which then returns to itself for ever\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("count 9"), std::string::npos) << result.err;
}

// Words collapsed to single spaces: what wrapping must not change.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, all;
  while (in >> word) all += (all.empty() ? "" : " ") + word;
  return all;
}

TEST(HelpText, IsWrappedAtWordsUnderItsDescriptionColumn) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string wrapped;
  };
  const Case kCases[] = {
      {"short\n", 40, "short\n"},
      {"  --lines N   check N whole lines and stop there; with --board, run that far\n", 40,
       "  --lines N   check N whole lines and\n"
       "              stop there; with --board,\n"
       "              run that far\n"},
      {"Exit status: 0 pass, 1 a difference, 2 bad usage.\n", 24, "Exit status: 0 pass, 1 a\ndifference, 2 bad usage.\n"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b\n", 20, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nb\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(wrap_help(c.text, c.width), c.wrapped);
}

TEST(HelpText, EverySubcommandsHelpFitsEightyColumnsAndGenNamesItsStatuses) {
  for (const char* sub : {"run", "check", "expect", "verify", "capture", "export", "gen"}) {
    const test::ProcessResult result = test::run_process(tool({"help", sub}));
    EXPECT_TRUE(result.exited(0)) << sub;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << sub << ": " << line;
    EXPECT_NE(words(result.out).find("Exit status: 0 "), std::string::npos) << sub << ": " << result.out;
  }
}

}  // namespace
}  // namespace thrice
