// The progress line on a terminal: `thrice run` with its stream in a file
// and stderr on a pseudo-terminal draws the line, erases it at the
// end, and never cuts into the console bytes that share the terminal.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

struct TerminalRun {
  std::string screen;  // every byte written to the terminal
  int status = -1;
};

// Runs the tool with stdout to a file (not a terminal) and stderr on a
// pseudo-terminal; with no stdout_path, stdout on that terminal too.
TerminalRun run_on_terminal(const std::vector<std::string>& args, const std::string& stdout_path) {
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), test::tool_path());
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(60);
  options.stdout_path = stdout_path;
  options.stderr_terminal = true;
  options.stdout_on_terminal = stdout_path.empty();
  const test::ProcessResult result = test::Process(argv, options).finish();
  return {result.err, result.exited(0) ? 0 : -1};
}

// The screen without the progress line's draws and erasures.
std::string without_progress(const std::string& screen) {
  static const std::regex erase("\r +\r");
  static const std::regex draw("\r[0-9,]+( of [0-9,]+)? lines  ([0-9.]+%  )?[0-9.]+ [kM]? ?lines/s( +[0-9a-z ]+ left)? *");
  return std::regex_replace(std::regex_replace(screen, erase, ""), draw, "");
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  }
};

TEST_F(Terminal, ARunDrawsItsProgressAndErasesIt) {
  const TerminalRun run =
      run_on_terminal({"run", test::image_path(), "--seconds", "2.5", "--format", "raw"}, "/dev/null");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(std::regex_search(run.screen, std::regex("\r[0-9,]+ lines  "))) << "no progress line: " << run.screen;
  EXPECT_TRUE(std::regex_match(without_progress(run.screen),
                               std::regex("thrice: stopped: time limit after [0-9]+ instructions and [0-9]+ lines\n")))
      << run.screen;
}

// Instructions the board runs in a second here, from a one-second run with
// its stream thrown away and the same console limit as the run on the
// terminal: a limit a few bytes away makes the machine hand over every
// byte as it is stored, far slower than in batches.
std::uint64_t instructions_per_second() {
  test::ProcessOptions options;
  options.stdout_path = "/dev/null";
  const test::ProcessResult result = test::run_process(
      {test::tool_path(), "run", test::image_path(), "--seconds", "1", "--format", "raw", "--console-bytes", "3"},
      options);
  std::smatch m;
  static const std::regex count("time limit after ([0-9]+) instructions");
  if (!std::regex_search(result.err, m, count)) return 0;
  return std::stoull(m[1]);
}

// Interrupts after the progress line has been drawn put dots on the same
// terminal: the line is erased first, and drawn again only on a line of
// its own, below the dots; without the progress line's bytes what is left
// is the dots, the line ends made for the progress line, and the stop
// report. No draw lands after a dot on its line, and the progress goes on
// being shown after the dots. The run ends at its third dot, not at a time, so
// that a loaded machine only makes it take longer.
TEST_F(Terminal, ConsoleBytesSurviveTheProgressLine) {
  const std::uint64_t rate = instructions_per_second();
  ASSERT_GT(rate, 0u);
  // The first request after about 3 s at the measured rate, well after the
  // line is first drawn at 1 s; more at 3.5 s and 4 s.
  std::string counts;
  for (std::uint64_t tenths : {30, 35, 40}) counts += (counts.empty() ? "" : ",") + std::to_string(rate * tenths / 10);
  const TerminalRun run = run_on_terminal({"run", test::image_path(), "--console-bytes", "3", "--seconds", "50",
                                           "--format", "raw", "--status", "1", "--irq-at", counts},
                                          "/dev/null");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(std::regex_match(without_progress(run.screen),
                               std::regex("\\.\n?\\.\n?\\.\nthrice: stopped: console limit .*\n")))
      << run.screen;
  // A console dot, not the decimal point of a rate.
  const std::size_t first_dot = std::find_if(run.screen.begin() + 1, run.screen.end(), [&](const char& c) {
                                  return c == '.' && !std::isdigit(static_cast<unsigned char>((&c)[-1]));
                                }) - run.screen.begin();
  ASSERT_LT(first_dot, run.screen.size());
  EXPECT_NE(run.screen.rfind(" lines/s", first_dot), std::string::npos) << "no draw before the dots: " << run.screen;
  EXPECT_NE(run.screen.find(" lines/s", first_dot), std::string::npos) << "no draw after the dots: " << run.screen;
  for (std::size_t at = first_dot; at < run.screen.size(); ++at) {
    const bool dot = run.screen[at] == '.' && !std::isdigit(static_cast<unsigned char>(run.screen[at - 1]));
    if (dot && at + 1 < run.screen.size()) {
      EXPECT_TRUE(run.screen[at + 1] == '.' || run.screen[at + 1] == '\n') << "a draw on a dot's line: " << run.screen;
    }
  }
}

// Both streams on one terminal, as in a plain shell: the console's dots and
// the message lines reach it in the order the image stored them, exactly as
// when both go through stdout (--console -), and the stop report follows
// the last line without an empty line before it. Each case ends on a
// number line, and one also ends with dots after it.
std::ptrdiff_t count_of(const std::string& text, const std::string& part) {
  std::ptrdiff_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST_F(Terminal, BothPortsReachASharedTerminalInTheOrderStored) {
  const std::vector<std::vector<std::string>> kCases = {
      {"--lines", "20", "--status", "1", "--tick", "500"},
      {"--lines", "6", "--status", "1", "--irq-at", "3,40,41,700"},
      {"--instructions", "5000", "--status", "1", "--tick", "97", "--format", "escaped"},
  };
  // The marking is what is tested: a user's NO_COLOR would turn it off.
  ::unsetenv("NO_COLOR");
  for (const auto& limits : kCases) {
    std::vector<std::string> args = {"run", test::image_path()};
    args.insert(args.end(), limits.begin(), limits.end());
    std::vector<std::string> in_order = args;
    in_order.insert(in_order.begin(), test::tool_path());
    for (const char* extra : {"--console", "-", "-q"}) in_order.push_back(extra);
    const test::ProcessResult reference = test::run_process(in_order);
    ASSERT_TRUE(reference.exited(0)) << reference.err;
    ASSERT_NE(reference.out.find('.'), std::string::npos) << "no interrupt was taken";

    const TerminalRun run = run_on_terminal(args, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::size_t report = run.screen.rfind("thrice: stopped: ");
    ASSERT_NE(report, std::string::npos) << run.screen;
    std::string before = run.screen.substr(0, report);
    // Every console dot is marked in reverse video; unmarked, the screen
    // shows the streams as stored.
    const std::string marked = "\x1b[7m.\x1b[27m";
    EXPECT_EQ(std::count(before.begin(), before.end(), '.'), count_of(before, marked)) << run.screen;
    for (std::size_t at; (at = before.find(marked)) != std::string::npos;) before.replace(at, marked.size(), ".");
    const bool ends_open = !reference.out.ends_with('\n');
    EXPECT_EQ(before, reference.out + (ends_open ? "\n" : "")) << "on the terminal:\n" << run.screen;
  }
}

// With a known total the progress line shows it, the share done and the
// time left, for run and expect alike; Ctrl-C then ends the run with the
// instructions and the lines done.
TEST_F(Terminal, AKnownTotalShowsTheShareAndTheTimeLeft) {
  const std::vector<std::vector<std::string>> kCommands = {
      {"run", test::image_path(), "--lines", "100000000", "--format", "raw"},
      {"expect", "--lines", "100000000000", "--format", "raw"},
  };
  for (const auto& command : kCommands) {
    std::vector<std::string> argv = command;
    argv.insert(argv.begin(), test::tool_path());
    test::ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    options.stdout_path = "/dev/null";
    options.stderr_terminal = true;
    test::Process tool(argv, options);
    static const std::regex shown("\r[0-9,]+ of [0-9,]+ lines  [0-9.]+%  [0-9.]+ [kM]? ?lines/s  [0-9a-z ]+ left");
    ASSERT_TRUE(tool.wait_for([&] { return std::regex_search(tool.err(), shown); })) << "no total: " << tool.err();
    tool.signal(SIGINT);
    const test::ProcessResult result = tool.finish();
    EXPECT_TRUE(result.exited(130)) << result.err;
    EXPECT_TRUE(std::regex_search(result.err, std::regex(" of 100,000,000(,000)? lines  "))) << result.err;
    EXPECT_TRUE(std::regex_search(without_progress(result.err),
                                  std::regex("^thrice: (stopped: interrupted after [0-9]+ instructions and|expect: "
                                             "interrupted after) [0-9]+ lines\n$")))
        << result.err;
  }
}

// Ctrl-C in `thrice expect` on a terminal ends it as it ends run and
// verify: the progress line erased, one line saying how far it got, and
// the status of an interrupt, not a death by the signal.
TEST_F(Terminal, ExpectEndsCleanlyOnCtrlC) {
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(60);
  options.stdout_path = "/dev/null";
  options.stderr_terminal = true;
  test::Process tool({test::tool_path(), "expect", "--format", "raw"}, options);
  ASSERT_TRUE(tool.wait_for([&] { return tool.err().find(" lines/s") != std::string::npos; }))
      << "no progress line: " << tool.err();
  tool.signal(SIGINT);
  const test::ProcessResult result = tool.finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_code, 130);
  EXPECT_TRUE(std::regex_match(without_progress(result.err),
                               std::regex("thrice: expect: interrupted after [0-9]+ lines\n")))
      << result.err;
}

// `expect | verify` on one terminal: only the reader draws its progress
// line; expect, writing into the pipe, draws none that could overwrite it.
TEST_F(Terminal, APipelineDrawsOneProgressLine) {
  // Lines enough for more than the second before a progress line shows; a
  // build with AddressSanitizer runs about ten times slower.
#ifdef __SANITIZE_ADDRESS__
  const std::string lines = "1000000", grouped = "1,000,000";
#else
  const std::string lines = "5000000", grouped = "5,000,000";
#endif
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(120);
  options.stderr_terminal = true;
  test::Process pipeline({"/bin/sh", "-c",
                          "'" + test::tool_path() + "' expect --lines " + lines + " | '" + test::tool_path() +
                              "' verify -"},
                         options);
  const test::ProcessResult result = pipeline.finish();
  EXPECT_TRUE(result.exited(0)) << result.err;
  EXPECT_EQ(result.out, "-: ok, " + lines + " lines match\n");
  EXPECT_EQ(result.err.find(" of " + grouped + " lines"), std::string::npos) << result.err;
  EXPECT_EQ(without_progress(result.err), "");
}

}  // namespace
}  // namespace thrice
