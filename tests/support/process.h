// Runs a program as a child process, without a shell: argv as given, the
// input bytes on its stdin, its stdout and stderr captured. A child that
// outlives its timeout is killed and the current test fails.
//
// run_process() runs a child to completion. A Process stays in the
// background while the test works with it: it reads the child's output as
// it comes, waits for a condition on that output, sends signals, and
// finally collects the result. With stdout_path set, stdout goes straight
// to a file, so a child that writes without end never blocks on a pipe the
// test is not reading.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace thrice::test {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;   // the exit status, -1 unless the child exited
  int term_signal = 0;  // the signal that ended the child, 0 if none
  bool timed_out = false;

  bool exited(int code) const { return term_signal == 0 && exit_code == code; }
};

struct ProcessOptions {
  std::string input;  // written to the child's stdin, which then closes
  // For each wait: finish(), and each wait_for().
  std::chrono::milliseconds timeout{std::chrono::minutes(2)};
  std::string stdout_path;  // when set, the child's stdout is this file, read back by finish()
  bool stdout_reader_gone = false;  // stdout is a pipe whose reader has already closed it
  // stderr is a pseudo-terminal in raw mode (bytes arrive as written), so
  // the child sees a terminal there; err() reads what it drew.
  bool stderr_terminal = false;
  std::string cwd;  // the child's working directory when set
  // With stderr_terminal: stdout is that terminal too, as in an ordinary
  // shell; err() then reads both streams as the terminal showed them.
  bool stdout_on_terminal = false;
};

class Process {
 public:
  // argv[0] is the program's path; PATH is not searched. A child that
  // cannot start fails the test, and finish() then reports exit 127.
  explicit Process(std::vector<std::string> argv, ProcessOptions options = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Kills and reaps a child that is still running.
  ~Process();

  // Reads the child's output until `done` holds. False when the output
  // ended, or the timeout passed, with `done` still false.
  bool wait_for(const std::function<bool()>& done);

  // Sends `sig` to the child, unless it has already been reaped.
  void signal(int sig);

  // Waits for the child to end and reads the rest of its output. After the
  // timeout the child is killed and the test fails.
  ProcessResult finish();

  // The output read so far (stdout only when it goes to a pipe).
  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }
  const std::vector<std::string>& argv() const { return argv_; }
  // The child's process id, or -1 when it did not start.
  pid_t pid() const { return pid_; }

 private:
  enum class Pump { kMore, kDone, kDeadline };
  Pump pump(std::chrono::steady_clock::time_point deadline);
  void close_fd(int& fd);

  std::vector<std::string> argv_;
  ProcessOptions options_;
  ProcessResult result_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, pidfd_ = -1;
  std::size_t written_ = 0;
  bool reaped_ = false;
  int status_ = 0;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// For failure messages: the command line, quoted where needed, and the result.
std::string describe(const std::vector<std::string>& argv, const ProcessResult& result);

}  // namespace thrice::test
