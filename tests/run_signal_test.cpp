// Ctrl-C during `thrice run`: the run stops cleanly, every byte stored so
// far reaches stdout, and the tool says why it stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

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

TEST(RunSignal, CtrlCFlushesTheStreamAndReportsTheStop) {
  if (!std::filesystem::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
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
  // then interrupt it.
  std::string stream, errors;
  const auto deadline = Clock::now() + kTimeout;
  while (stream.size() < 100000 && read_some(out[0], stream, deadline)) {
  }
  ASSERT_GE(stream.size(), 100000u) << "the run wrote too little";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  while (read_some(out[0], stream, deadline)) {
  }
  while (read_some(err[0], errors, deadline)) {
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(out[0]);
  ::close(err[0]);

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(errors.find("thrice: stopped: interrupted after "), std::string::npos) << errors;

  // What reached stdout is exactly the start of the stream.
  ExpectedStream expected;
  std::string want;
  while (want.size() < stream.size()) expected.next_line(want);
  EXPECT_TRUE(want.compare(0, stream.size(), stream) == 0) << "stdout is not a prefix of the expected stream";
}

}  // namespace
}  // namespace thrice
