// Signals and closed pipes during `thrice run` and the other commands: a
// signal stops a run cleanly, every byte stored so far reaches stdout, and
// the tool says why it stopped; a reader that goes away ends it quietly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/paths.h"
#include "thrice/expect.h"

namespace thrice {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(30);

// Reads what is there on fd, waiting at most until the deadline; false at
// the end of the stream or at the deadline.
bool read_some(int fd, std::string& into, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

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
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      const std::string tool = test::tool_path();
      const std::string image = test::image_path();
      ::execl(tool.c_str(), tool.c_str(), "run", image.c_str(), "--format", "raw", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);

    // Without a limit the run goes on for ever: wait for some of its stream,
    // then signal it.
    std::string stream, errors;
    const auto deadline = Clock::now() + kTimeout;
    while (stream.size() < 100000 && read_some(out[0], stream, deadline)) {
    }
    ASSERT_GE(stream.size(), 100000u) << "the run wrote too little";
    ASSERT_EQ(::kill(pid, c.signal), 0);
    while (read_some(out[0], stream, deadline)) {
    }
    while (read_some(err[0], errors, deadline)) {
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
    ::close(err[0]);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(errors.find(c.report), std::string::npos) << errors;

    // What reached stdout is exactly the start of the stream.
    ExpectedStream expected;
    std::string want;
    while (want.size() < stream.size()) expected.next_line(want);
    EXPECT_TRUE(want.compare(0, stream.size(), stream) == 0) << "stdout is not a prefix of the expected stream";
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
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    // The reader is gone before the command writes its first byte.
    ::close(out[0]);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      std::vector<std::string> args = command;
      args.insert(args.begin(), test::tool_path());
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string errors;
    const auto deadline = Clock::now() + kTimeout;
    while (read_some(err[0], errors, deadline)) {
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(err[0]);
    std::string line;
    for (const std::string& arg : command) line += arg + ' ';
    ASSERT_TRUE(WIFEXITED(status)) << line << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << line;
    EXPECT_EQ(errors, "") << line;
  }
}

}  // namespace
}  // namespace thrice
