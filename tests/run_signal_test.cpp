// Signals and closed pipes during `thrice run` and the other commands: a
// signal stops a run cleanly, every byte stored so far reaches stdout, and
// the tool says why it stopped; a reader that goes away ends it quietly.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <regex>
#include <thread>
#include <tuple>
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
      {SIGINT, 130, "thrice: stopped: interrupted after [0-9]+ instructions and [0-9]+ lines\n"},
      {SIGTERM, 143, "thrice: stopped: terminated after [0-9]+ instructions and [0-9]+ lines\n"},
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
    EXPECT_TRUE(std::regex_match(result.err, std::regex(c.report))) << result.err;

    // What reached stdout is exactly the start of the stream.
    ExpectedStream expected;
    std::string want;
    while (want.size() < result.out.size()) expected.next_line(want);
    EXPECT_TRUE(want.compare(0, result.out.size(), result.out) == 0) << "stdout is not a prefix of the expected stream";
  }
}

// Whether process `pid` is inside a call that opens `path`: its system
// call, as /proc shows it, is open or openat, and the name it passes, read
// from its memory, is `path`. A call that opens a FIFO no one writes stays
// there until a signal comes.
bool opening(pid_t pid, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;  // "running"
  std::vector<unsigned long> args;
  for (std::string word; in >> word;) args.push_back(std::stoul(word, nullptr, 16));
  unsigned long name = 0;
  if (number == SYS_openat && args.size() > 1) {
    name = args[1];
#ifdef SYS_open
  } else if (number == SYS_open && !args.empty()) {
    name = args[0];
#endif
  } else {
    return false;
  }
  const int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return false;
  std::string named(path.size() + 1, '\0');
  const ssize_t got = ::pread(memory, named.data(), named.size(), static_cast<off_t>(name));
  ::close(memory);
  return got == static_cast<ssize_t>(named.size()) && named == path + '\0';
}

// A signal before the work begins (here while the image is still being
// opened, a FIFO no one writes yet) ends every command by its status and
// one line, never by the signal: the handlers are in place from the start.
TEST(RunSignal, ASignalBeforeTheWorkBeginsEndsCleanly) {
  std::string dir = (std::filesystem::temp_directory_path() / "thrice-signal-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string fifo = dir + "/image.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> kCommands = {
      {"run", fifo},
      {"check", fifo},
      {"export", fifo, "--format", "vmem", "-o", "-"},
      {"verify", "--board", "--image", fifo},
      {"verify", fifo},
  };
  for (const auto& command : kCommands) {
    for (const auto& [sig, status, word] : {std::tuple{SIGINT, 130, "interrupted"}, std::tuple{SIGTERM, 143, "terminated"}}) {
      std::vector<std::string> argv = command;
      argv.insert(argv.begin(), test::tool_path());
      test::ProcessOptions options;
      options.timeout = std::chrono::seconds(30);
      test::Process tool(argv, options);
      // Signal it once it is blocked opening the FIFO, polling for that
      // state as /proc shows it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool blocked = false;
      while (!(blocked = opening(tool.pid(), fifo)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(blocked) << "never seen opening " << fifo << ": " << test::describe(argv, tool.finish());
      if (!blocked) continue;
      tool.signal(sig);
      const test::ProcessResult result = tool.finish();
      EXPECT_TRUE(result.exited(status)) << test::describe(argv, result);
      EXPECT_EQ(result.err, std::string("thrice: ") + word + "\n") << test::describe(argv, result);
    }
  }
  std::filesystem::remove_all(dir);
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
