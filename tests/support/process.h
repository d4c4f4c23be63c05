// Runs a program as a child process, without a shell: argv as given, the
// input bytes on its stdin, its stdout and stderr captured whole. A child
// that outlives its timeout is killed and the current test fails.
#pragma once

#include <chrono>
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
  std::chrono::milliseconds timeout{std::chrono::minutes(2)};
};

// argv[0] is the program's path; PATH is not searched.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// For failure messages: the command line, quoted where needed, and the result.
std::string describe(const std::vector<std::string>& argv, const ProcessResult& result);

}  // namespace thrice::test
