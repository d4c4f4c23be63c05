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

// A console dot on the screen, not the decimal point of a rate.
bool console_dot(const std::string& screen, std::size_t at) {
  return screen[at] == '.' && (at == 0 || !std::isdigit(static_cast<unsigned char>(screen[at - 1])));
}

// Interrupts while the progress line is shown put dots on the same
// terminal: the line is erased first, and drawn again only on a line of
// its own, below the dots; without the progress line's bytes what is left
// is the dots, the line ends made for the progress line, and the stop
// report. No draw lands after a dot on its line, and the progress goes on
// being shown after the dots. The run ends with Ctrl-C once the screen
// shows a draw, a dot after it and a draw after that, so a slow machine or
// engine only makes it take longer.
TEST_F(Terminal, ConsoleBytesSurviveTheProgressLine) {
  test::ProcessOptions options;
  options.stdout_path = "/dev/null";
  options.stderr_terminal = true;
  // A request every 5,000,000 instructions: hundreds a second on the
  // translator, one every two seconds or so on the slowest build of the
  // interpreter (under the sanitizers).
  test::Process tool({test::tool_path(), "run", test::image_path(), "--format", "raw", "--status", "1", "--tick",
                      "5000000"},
                     options);
  const auto dot_between_draws = [](const std::string& screen) {
    const std::size_t draw = screen.find(" lines/s");
    if (draw == std::string::npos) return false;
    for (std::size_t at = draw; at < screen.size(); ++at) {
      if (console_dot(screen, at)) return screen.find(" lines/s", at) != std::string::npos;
    }
    return false;
  };
  ASSERT_TRUE(tool.wait_for([&] { return dot_between_draws(tool.err()); })) << tool.err();
  tool.signal(SIGINT);
  const test::ProcessResult result = tool.finish();
  const std::string& screen = result.err;
  ASSERT_TRUE(result.exited(130)) << screen;
  EXPECT_TRUE(std::regex_match(without_progress(screen),
                               std::regex("(\\.+\n?)+thrice: stopped: interrupted after [0-9]+ instructions and [0-9]+ "
                                          "lines\n")))
      << screen;
  EXPECT_TRUE(dot_between_draws(screen)) << screen;
  for (std::size_t at = 0; at + 1 < screen.size(); ++at) {
    if (console_dot(screen, at)) {
      EXPECT_TRUE(screen[at + 1] == '.' || screen[at + 1] == '\n') << "a draw on a dot's line: " << screen;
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
