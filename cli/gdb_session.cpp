#include "gdb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

#include "thrice/machine_target.h"

namespace thrice {

namespace {

// While a debugger is attached, every further one that connects is told
// the board is busy and let go, rather than left waiting with no answer.
class BusyTurnaway {
 public:
  explicit BusyTurnaway(Listener listener) : listener_(std::move(listener)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~BusyTurnaway() {
    if (thread_.joinable()) {
      const char byte = 0;
      (void)!::write(wake_[1], &byte, 1);
      thread_.join();
    }
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }
  BusyTurnaway(const BusyTurnaway&) = delete;
  BusyTurnaway& operator=(const BusyTurnaway&) = delete;

 private:
  // An error reply with its text, which gdb shows for the first packet it
  // sends, and then the end of the connection.
  static std::string busy_packet() {
    const std::string payload = "E.the board is busy: another debugger is attached";
    unsigned sum = 0;
    for (unsigned char c : payload) sum += c;
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    return "$" + payload + tail;
  }

  void serve() {
    const std::string reply = busy_packet();
    for (;;) {
      pollfd fds[2] = {{listener_.fd.get(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const UniqueFd peer(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      // gdb speaks first: its first packet is answered, acknowledged, with
      // the error, and its acknowledgement of that awaited, so that it
      // reads the words before the connection ends.
      if (!await_packet(peer.get())) continue;
      const std::string answer = "+" + reply;
      (void)!::send(peer.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      await_bytes(peer.get(), 1);
      ::shutdown(peer.get(), SHUT_WR);
      await_bytes(peer.get(), 0);
    }
  }

  // How long a turned-away peer is given for each step.
  static constexpr int kPeerMillis = 2000;

  // Reads what the peer sends until a whole packet ("$...#cc") or a raw
  // client's bytes have come; false when it closed or went quiet first.
  bool await_packet(int fd) {
    std::string got;
    for (;;) {
      const std::size_t hash = got.find('#', got.find('$') == std::string::npos ? got.size() : got.find('$'));
      if (hash != std::string::npos && got.size() >= hash + 3) return true;
      if (!await_bytes(fd, 1, &got)) return !got.empty();
    }
  }

  // Waits for at least `count` bytes (0: for the peer to close), up to the
  // time allowed; false when they did not come.
  bool await_bytes(int fd, std::size_t count, std::string* into = nullptr) {
    std::size_t seen = 0;
    for (;;) {
      pollfd pfd[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(pfd, 2, kPeerMillis) <= 0 || pfd[1].revents != 0) return false;
      char buffer[256];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return count == 0;
      if (into != nullptr) into->append(buffer, static_cast<std::size_t>(n));
      seen += static_cast<std::size_t>(n);
      if (count != 0 && seen >= count) return true;
    }
  }

  Listener listener_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

GdbOutcome run_gdb_session(Machine& machine, const GdbOptions& options, std::ostream& err) {
  GdbOutcome outcome;
  std::string error;
  const auto endpoint = parse_endpoint(options.endpoint, &error);
  if (!endpoint) {
    err << "thrice: --gdb: " << error << std::endl;
    return outcome;
  }
  auto listener = listen_endpoint(*endpoint, &error);
  if (!listener) {
    err << "thrice: --gdb: " << error << std::endl;
    return outcome;
  }
  err << "thrice: gdb: listening on " << listener->address << std::endl;

  const UniqueFd connection = accept_connection(*listener, options.limits.stop, &error);
  if (!connection) {
    if (!error.empty()) {
      err << "thrice: --gdb: " << error << std::endl;
      return outcome;
    }
    outcome.ok = true;
    outcome.end = SessionEnd::Cancelled;
    return outcome;
  }

  // One debugger per run: the next are turned away while this one is attached.
  std::optional<BusyTurnaway> turnaway;
  turnaway.emplace(std::move(*listener));
  listener.reset();
  MachineTarget target(machine, options.sink, options.limits, options.observer);
  GdbStubOptions stub_options;
  stub_options.stop = options.limits.stop;
  GdbStub stub(connection.get(), target, stub_options);
  outcome.ok = true;
  outcome.end = stub.serve();
  turnaway.reset();
  if (outcome.end == SessionEnd::Dropped) {
    // The run ends as when the debugger leaves, with the reason said once.
    err << "thrice: gdb: " << peer_address(connection.get()) << ": " << stub.drop_reason()
        << "; closed the connection" << std::endl;
    outcome.end = SessionEnd::Disconnected;
  }
  outcome.reason = outcome.end == SessionEnd::TargetEnded ? target.end_reason() : StopReason::StopRequested;
  return outcome;
}

}  // namespace thrice
