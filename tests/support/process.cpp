#include "support/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace thrice::test {

namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return true;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Drains what a pipe holds now; closes it at end of file.
void drain(Fd& fd, std::string& into) {
  std::array<char, 1 << 16> block;
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n > 0) {
      into.append(block.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    fd.reset();
    return;
  }
}

// A descriptor that becomes readable when the child exits, where the kernel
// offers one; otherwise the child is reaped once its pipes have closed.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void record_status(int status, ProcessResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
}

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

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (argv.empty()) {
    ADD_FAILURE() << "run_process: no program given";
    return result;
  }
  // A child that closes its stdin early must not kill the test with SIGPIPE;
  // the child itself gets the default disposition back before exec.
  ::signal(SIGPIPE, SIG_IGN);

  Pipe in, out, err;
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
    ADD_FAILURE() << "run_process: pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "run_process: fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls from here to exec.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::dup2(in.read.get(), STDIN_FILENO);
    ::dup2(out.write.get(), STDOUT_FILENO);
    ::dup2(err.write.get(), STDERR_FILENO);
    ::execv(args[0], args.data());
    static const char kFailed[] = "run_process: exec failed\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
    ::_exit(127);
  }
  in.read.reset();
  out.write.reset();
  err.write.reset();
  Fd pidfd(open_pidfd(pid));
  set_nonblocking(in.write.get());
  set_nonblocking(out.read.get());
  set_nonblocking(err.read.get());
  if (options.input.empty()) in.write.reset();

  const auto deadline = Clock::now() + options.timeout;
  std::size_t written = 0;
  bool reaped = false;
  int status = 0;
  while (out.read.open() || err.read.open() || (!reaped && pidfd.open())) {
    std::array<pollfd, 4> fds{};
    std::size_t n = 0;
    auto watch = [&](const Fd& fd, short events) {
      if (fd.open()) fds[n++] = pollfd{fd.get(), events, 0};
    };
    watch(in.write, POLLOUT);
    watch(out.read, POLLIN);
    watch(err.read, POLLIN);
    if (!reaped) watch(pidfd, POLLIN);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int ready = ::poll(fds.data(), n, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ADD_FAILURE() << "run_process: poll: " << std::strerror(errno);
      break;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write.get()) {
        const ssize_t w = ::write(in.write.get(), options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // The child stopped reading (EPIPE) or took everything: either way
        // its stdin ends here.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size()) in.write.reset();
      } else if (fds[i].fd == out.read.get()) {
        drain(out.read, result.out);
      } else if (fds[i].fd == err.read.get()) {
        drain(err.read, result.err);
      } else if (fds[i].fd == pidfd.get()) {
        // The child has exited; its pipes may still hold output, read above
        // or on the next turn until they close.
        reaped = ::waitpid(pid, &status, 0) == pid;
        if (reaped) in.write.reset();
      }
    }
  }
  if (result.timed_out) {
    ::kill(pid, SIGKILL);
    if (!reaped) ::waitpid(pid, &status, 0);
    record_status(status, result);
    ADD_FAILURE() << "timed out after " << options.timeout.count() << " ms, killed: " << command_line(argv);
    return result;
  }
  if (!reaped) ::waitpid(pid, &status, 0);
  record_status(status, result);
  return result;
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
