// Signals and closed pipes during `thrice run` and the other commands: a
// signal stops a run cleanly, every byte stored so far reaches stdout, and
// the tool says why it stopped; a reader that goes away ends it quietly.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/expect.h"

namespace thrice {
namespace {

// Ctrl-C and SIGTERM each stop the run cleanly, with the exit status a
// shell gives a death by that signal.
TEST(RunSignal, ASignalFlushesTheStreamAndReportsTheStop) {
  if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  struct Case {
    int signal;
    int status;
    const char* report;
  };
  const Case kCases[] = {
      {SIGINT, 130, "thrice: stopped: interrupted after "},
      {SIGTERM, 143, "thrice: stopped: terminated after "},
  };
  for (const Case& c : kCases) {
    test::ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    test::Process tool({test::tool_path(), "run", test::image_path(), "--format", "raw"}, options);

    // Without a limit the run goes on for ever: wait for some of its stream,
    // then signal it.
    ASSERT_TRUE(tool.wait_for([&] { return tool.out().size() >= 100000; }))
        << "the run wrote too little: " << tool.out().size() << " bytes; stderr: " << tool.err();
    tool.signal(c.signal);
    const test::ProcessResult result = tool.finish();

    ASSERT_EQ(result.term_signal, 0) << "ended by signal " << result.term_signal;
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_NE(result.err.find(c.report), std::string::npos) << result.err;

    // What reached stdout is exactly the start of the stream.
    ExpectedStream expected;
    std::string want;
    while (want.size() < result.out.size()) expected.next_line(want);
    EXPECT_TRUE(want.compare(0, result.out.size(), result.out) == 0) << "stdout is not a prefix of the expected stream";
  }
}

// Every subcommand whose reader closes stdout ends quietly with status 0, as
// `thrice run | head -3` needs: no message, no death by SIGPIPE.
TEST(RunSignal, AClosedStdoutEndsEveryCommandQuietly) {
  if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  const std::string image = test::image_path();
  const std::vector<std::vector<std::string>> kCommands = {
      {"run", image},
      {"run", image, "--lines", "3"},
      {"run", image, "--lines", "3", "--trace", "-"},
      {"run", image, "--lines", "3", "--stats-json", "-", "-q"},
      {"run", image, "--console", "-", "--status", "1", "--tick", "100"},
      {"expect"},
      {"export", image, "--format", "vmem", "-o", "-"},
      {"check", image},
      {"verify", "--board", "--lines", "10"},
  };
  for (const auto& command : kCommands) {
    std::vector<std::string> argv = command;
    argv.insert(argv.begin(), test::tool_path());
    test::ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    // The reader is gone before the command writes its first byte.
    options.stdout_reader_gone = true;
    const test::ProcessResult result = test::Process(argv, options).finish();
    EXPECT_TRUE(result.exited(0)) << test::describe(argv, result);
    EXPECT_EQ(result.err, "") << test::describe(argv, result);
  }
}

}  // namespace
}  // namespace thrice
