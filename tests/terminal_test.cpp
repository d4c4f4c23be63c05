// The progress line on a real terminal: `thrice run` with its stream in a
// file and stderr on a pseudo-terminal draws the line, erases it at the
// end, and never cuts into the console bytes that share the terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);

struct TerminalRun {
  std::string screen;  // every byte written to the terminal
  int status = -1;
};

// Runs the tool with stdout to /dev/null and stderr on a pseudo-terminal in
// raw mode, so the bytes arrive as written.
TerminalRun run_on_terminal(const std::vector<std::string>& args) {
  TerminalRun run;
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &raw, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    std::vector<std::string> all = args;
    all.insert(all.begin(), test::tool_path());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto deadline = Clock::now() + kTimeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The screen without the progress line's draws and erasures.
std::string without_progress(const std::string& screen) {
  static const std::regex erase("\r +\r");
  static const std::regex draw("\r[0-9,]+ lines  [0-9.]+ [kM]? ?lines/s *");
  return std::regex_replace(std::regex_replace(screen, erase, ""), draw, "");
}

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  }
};

TEST_F(Terminal, ARunDrawsItsProgressAndErasesIt) {
  const TerminalRun run = run_on_terminal({"run", test::image_path(), "--seconds", "2.5", "--format", "raw"});
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(std::regex_search(run.screen, std::regex("\r[0-9,]+ lines  "))) << "no progress line: " << run.screen;
  EXPECT_TRUE(std::regex_match(without_progress(run.screen),
                               std::regex("thrice: stopped: time limit after [0-9]+ instructions\n")))
      << run.screen;
}

// Instructions the board runs in a second here, from a one-second run on
// the fast path with its stream thrown away, as in the run on the terminal.
std::uint64_t instructions_per_second() {
  const std::vector<std::string> argv = {
      "/bin/sh", "-c", "exec \"$0\" run \"$1\" --seconds 1 --format raw > /dev/null",
      test::tool_path(), test::image_path()};
  const test::ProcessResult result = test::run_process(argv);
  std::smatch m;
  static const std::regex count("time limit after ([0-9]+) instructions");
  if (!std::regex_search(result.err, m, count)) return 0;
  return std::stoull(m[1]);
}

// Interrupts after the progress line has been drawn put dots on the same
// terminal: the line is erased first, and without the progress line's
// bytes what is left is exactly the dots and the stop report; no draw lands
// after a dot on its line.
TEST_F(Terminal, ConsoleBytesSurviveTheProgressLine) {
  const std::uint64_t rate = instructions_per_second();
  ASSERT_GT(rate, 0u);
  // The first request after about 2 s, well after the line is first drawn;
  // more at 2.5 s and 3 s.
  std::string counts;
  for (std::uint64_t tenths : {20, 25, 30}) counts += (counts.empty() ? "" : ",") + std::to_string(rate * tenths / 10);
  const TerminalRun run = run_on_terminal(
      {"run", test::image_path(), "--seconds", "3.5", "--format", "raw", "--status", "1", "--irq-at", counts});
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(std::regex_match(without_progress(run.screen),
                               std::regex("\\.+\nthrice: stopped: time limit after [0-9]+ instructions\n")))
      << run.screen;
  // A console dot, not the decimal point of a rate.
  const std::size_t first_dot = std::find_if(run.screen.begin() + 1, run.screen.end(), [&](const char& c) {
                                  return c == '.' && !std::isdigit(static_cast<unsigned char>((&c)[-1]));
                                }) - run.screen.begin();
  ASSERT_LT(first_dot, run.screen.size());
  EXPECT_NE(run.screen.rfind(" lines/s", first_dot), std::string::npos) << "no draw before the dots: " << run.screen;
  EXPECT_EQ(run.screen.find(" lines/s", first_dot), std::string::npos) << "a draw after a dot: " << run.screen;
}

}  // namespace
}  // namespace thrice
