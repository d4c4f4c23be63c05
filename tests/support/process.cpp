/*
 * Starts a child with its standard streams redirected and exchanges data with it from a single
 * thread. The constructor opens the descriptors, forks and makes the parent's ends non-blocking;
 * wait_for and finish then loop over pump, where one poll serves stdin, stdout, stderr and the
 * exit notice together, so the parent does not wait on one stream while the child is stuck on
 * another. Output gathers in result_ across calls, and a descriptor of -1 marks a stream that is
 * finished or was not opened. reaped_ records that waitpid has collected the child, after which
 * its pid must not be signalled.
 */
#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "support/files.h"

namespace thrice::test {

namespace {

using Clock = std::chrono::steady_clock;

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A descriptor that becomes readable when the child exits, where the kernel
// offers one; otherwise the child is reaped once its pipes have closed.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void record_status(int status, ProcessResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
}

// Single quotes keep the rest literal; a quote inside closes, escapes and reopens them, so it's
// becomes 'it'\''s'. An empty argument shows as ''.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n'\"\\$") == std::string::npos) return arg;
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line.append(line.empty() ? "" : " ").append(quoted(arg));
  return line;
}

}  // namespace

Process::Process(std::vector<std::string> argv, ProcessOptions options)
    : argv_(std::move(argv)), options_(std::move(options)) {
  if (argv_.empty()) {
    ADD_FAILURE() << "Process: no program given";
    return;
  }
  // A child that closes its stdin early must not kill the test with SIGPIPE;
  // the child itself gets the default disposition back before exec.
  ::signal(SIGPIPE, SIG_IGN);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  int out_file = -1;
  const bool to_file = !options_.stdout_path.empty();
  if (to_file) {
    out_file = ::open(options_.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  // err[0] is the parent's end and err[1] the child's, whether pipe or terminal, so the code below
  // treats both alike.
  const auto make_err = [&] {
    if (!options_.stderr_terminal) return ::pipe2(err, O_CLOEXEC) == 0;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&err[0], &err[1], nullptr, &raw, nullptr) != 0) return false;
    ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
    return true;
  };
  if (::pipe2(in, O_CLOEXEC) != 0 || !make_err() || (!to_file && ::pipe2(out, O_CLOEXEC) != 0) ||
      (to_file && out_file < 0)) {
    ADD_FAILURE() << "Process: pipe or stdout file: " << std::strerror(errno) << ": " << command_line(argv_);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], out_file}) {
      if (fd >= 0) ::close(fd);
    }
    return;
  }
  if (options_.stdout_reader_gone && !to_file) {
    ::close(out[0]);
    out[0] = -1;
  }
  int child_out = to_file ? out_file : out[1];
  // stdout on the same terminal as stderr: the pipe stays unwritten.
  if (options_.stdout_on_terminal && options_.stderr_terminal && !to_file) {
    ::close(out[1]);
    // A duplicate, because the parent closes child_out and err[1] separately after the fork.
    child_out = ::fcntl(err[1], F_DUPFD_CLOEXEC, 0);
  }
  // Built before the fork, since allocating memory in the child is not async-signal-safe; the
  // pointers lead into argv_, whose strings must stay unchanged until exec.
  std::vector<char*> args;
  for (std::string& arg : argv_) args.push_back(arg.data());
  args.push_back(nullptr);
  const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();

  // The descriptors made above are close-on-exec and the copies dup2 makes are not, so of these
  // the program keeps just its standard streams; a leaked write end of its own stdin would keep it
  // from ever seeing end of file.
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child: only async-signal-safe calls from here to exec.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(child_out, STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // chdir comes before exec, so a relative program path is looked up from cwd.
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(127);
    ::execv(args[0], args.data());
    static const char kFailed[] = "Process: exec failed\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(child_out);
  ::close(err[1]);
  // With the child's ends closed in the parent, end of file can arrive on out_ and err_ once the
  // child side has let go of them.
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "Process: fork: " << std::strerror(errno);
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    return;
  }
  pidfd_ = open_pidfd(pid_);
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) set_nonblocking(fd);
  }
  // Without input the child sees end of file on stdin at once.
  if (options_.input.empty()) close_fd(in_);
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int* fd : {&in_, &out_, &err_, &pidfd_}) close_fd(*fd);
}

void Process::close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One turn: a poll, then whatever is ready. Done means that both outputs are closed and the exit
// has been collected or cannot be watched; in the latter case finish does the waiting.
Process::Pump Process::pump(Clock::time_point deadline) {
  if (out_ < 0 && err_ < 0 && (reaped_ || pidfd_ < 0)) return Pump::kDone;
  std::array<pollfd, 4> fds{};
  std::size_t n = 0;
  auto watch = [&](int fd, short events) {
    if (fd >= 0) fds[n++] = pollfd{fd, events, 0};
  };
  watch(in_, POLLOUT);
  watch(out_, POLLIN);
  watch(err_, POLLIN);
  // A pidfd stays readable after the exit, so watching it once the child is reaped would make
  // every poll return immediately.
  if (!reaped_) watch(pidfd_, POLLIN);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return Pump::kDeadline;
  const int ready = ::poll(fds.data(), n, static_cast<int>(left.count()));
  if (ready < 0 && errno == EINTR) return Pump::kMore;
  if (ready < 0) {
    ADD_FAILURE() << "Process: poll: " << std::strerror(errno);
    return Pump::kDone;
  }
  // Drains what a pipe holds now; closes it at end of file.
  auto drain = [](int& fd, std::string& into) {
    std::array<char, 1 << 16> block;
    for (;;) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got > 0) {
        into.append(block.data(), static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // Empty for now but still open. Other errors end the stream just as end of file does, such
      // as EIO from a terminal whose child side has closed.
      if (got < 0 && errno == EAGAIN) return;
      ::close(fd);
      fd = -1;
      return;
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    // Nonzero also for POLLHUP and POLLERR, so a closed pipe reaches its read or write below and
    // is closed there.
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == in_) {
      // The pipe may take only part of the input; written_ keeps the place for the next turn.
      const ssize_t w = ::write(in_, options_.input.data() + written_, options_.input.size() - written_);
      if (w > 0) written_ += static_cast<std::size_t>(w);
      // The child stopped reading (EPIPE) or took everything: either way
      // its stdin ends here.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written_ == options_.input.size()) close_fd(in_);
    } else if (fds[i].fd == out_) {
      drain(out_, result_.out);
    } else if (fds[i].fd == err_) {
      drain(err_, result_.err);
    } else if (fds[i].fd == pidfd_) {
      // The child has exited; its pipes may still hold output, read above
      // or on the next turn until they close.
      reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
      if (reaped_) close_fd(in_);
    }
  }
  return Pump::kMore;
}

bool Process::wait_for(const std::function<bool()>& done) {
  // Each call gets a full timeout of its own; running out of it leaves the child alive and does
  // not itself fail the test.
  const auto deadline = Clock::now() + options_.timeout;
  while (!done()) {
    if (pid_ < 0 || pump(deadline) != Pump::kMore) return done();
  }
  return true;
}

void Process::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

ProcessResult Process::finish() {
  if (pid_ < 0) {
    // The same status a failed chdir or exec gives, so callers meet one code for a child that did
    // not start.
    result_.exit_code = 127;
    return result_;
  }
  const auto deadline = Clock::now() + options_.timeout;
  Pump state = Pump::kMore;
  while (state == Pump::kMore) state = pump(deadline);
  if (state == Pump::kDeadline) {
    result_.timed_out = true;
    ::kill(pid_, SIGKILL);
    ADD_FAILURE() << "timed out after " << options_.timeout.count() << " ms, killed: " << command_line(argv_)
                  << "\nstderr so far:\n" << result_.err;
  }
  // Still unreaped here after a kill, or when there is no pidfd and the pipes have closed.
  if (!reaped_) reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
  record_status(status_, result_);
  // Read after the child has been reaped, when it can write no more.
  if (!options_.stdout_path.empty()) result_.out = read_file(options_.stdout_path);
  return result_;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return Process(argv, options).finish();
}

std::string describe(const std::vector<std::string>& argv, const ProcessResult& result) {
  std::string text = "$ " + command_line(argv) + "\n";
  if (result.timed_out) text += "(timed out)\n";
  if (result.term_signal != 0) text += "(killed by signal " + std::to_string(result.term_signal) + ")\n";
  if (result.exit_code >= 0) text += "(exit " + std::to_string(result.exit_code) + ")\n";
  constexpr std::size_t kShown = 2000;
  text += "stderr: " + result.err.substr(0, kShown) + (result.err.size() > kShown ? "..." : "") + "\n";
  text += "stdout: " + result.out.substr(0, kShown) + (result.out.size() > kShown ? "..." : "") + "\n";
  return text;
}

}  // namespace thrice::test
