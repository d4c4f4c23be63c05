// The lock-step example: compares from reset, reports the first difference
// at the event where it happens, and refuses bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

// Runs the thrice-lockstep program as a child process and judges it by exit code, stdout and
// stderr alone. Each table row holds the arguments that follow the program's path; a loop puts the
// path in front, runs the process and compares the result. Exit code 0 stands for a run without a
// difference or for help, 1 for a reported difference and 2 for refused arguments.
std::string example() { return test::bin_dir() + "/thrice-lockstep"; }

TEST(LockstepExample, ReportsTheFirstDifferenceWhereItHappens) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> lines;  // expected in stdout, in order
  };
  const std::string image = test::image_path();
  const std::vector<Case> cases = {
      {{image, "20000"}, 0, {"snapshot replay: 50 steps identical\n", "20000 steps in lock-step, no difference\n"}},
      // The planted interrupt is taken by the core when its count reaches
      // 500: the first difference is the 501st event, with 500 retired.
      {{image, "100", "500"},
       1,
       {"first difference at event 501, 500 instructions retired before it:\n", "  reference:        501 ",
        "  core:             500 ", " --------  exception Int c0_epc=",
        // as `thrice run --trace` writes it: the Status the entry left
        " c0_cause=00000000 c0_badvaddr=00000000 c0_sr=00000004\n"}},
      {{image, "5", "1"},
       1,
       {"first difference at event 2, 1 instructions retired before it:\n",
        "  core:               1 00000004 --------  exception Int c0_epc=00000004"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {example()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(c.exit_code)) << test::describe(argv, run);
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = run.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing: " << line << "\n" << test::describe(argv, run);
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

TEST(LockstepExample, BadArgumentsExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string image = test::image_path();
  const std::vector<Case> cases = {
      {{image, "ten"}, "thrice-lockstep: STEPS: not a positive count: ten ("},
      {{image, "0"}, "thrice-lockstep: STEPS: not a positive count: 0 ("},
      {{image, "-5"}, "thrice-lockstep: STEPS: not a positive count: -5 ("},
      {{image, "10", "5x"}, "thrice-lockstep: PLANT: not a positive count: 5x ("},
      {{image, "10", "0"}, "thrice-lockstep: PLANT: not a positive count: 0 ("},
      {{image, "10", "18446744073709551615"}, "thrice-lockstep: PLANT: too large: 18446744073709551615 ("},
      {{image, "10", "5", "extra"}, "thrice-lockstep: too many arguments ("},
      {{"missing.elf"}, "thrice-lockstep: missing.elf: cannot open: No such file or directory\n"},
      {{"--trace"}, "thrice-lockstep: unknown option: --trace ("},
      {{image, "10", "-q"}, "thrice-lockstep: unknown option: -q ("},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {example()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(2)) << test::describe(argv, run);
    // Only the prefix is compared; text after an opening parenthesis is left open. A shorter
    // stderr makes substr return all of it, which then fails the comparison.
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << test::describe(argv, run);
    // The first newline must also be the last character. Empty output would pass here, because
    // size() - 1 wraps round to npos, so the prefix check above has to reject it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(LockstepExample, HelpPrintsUsageAndExitsZero) {
  for (const char* flag : {"--help", "-h"}) {
    const std::vector<std::string> argv = {example(), flag};
    const test::ProcessResult run = test::run_process(argv);
    EXPECT_TRUE(run.exited(0)) << test::describe(argv, run);
    // 46 is the length of the expected text, so change both together.
    EXPECT_EQ(run.out.substr(0, 46), "usage: thrice-lockstep [IMAGE [STEPS [PLANT]]]");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace thrice
