// The debugger stub on arbitrary packet streams, over a socket pair, with
// the real demo image loaded in the machine it debugs. A helper thread
// writes the input as the debugger's bytes, then closes its side for
// writing, and reads every byte the stub sends until the stub's side
// closes, so the stub never waits for a reader.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <thread>

#include "thrice/gdb_stub.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/machine_target.h"

namespace {

// Bounds every input's run: a continue comes back to the stub after a
// slice, and the whole session retires at most this many instructions.
constexpr std::uint64_t kSlice = 1000;
constexpr std::uint64_t kRunLimit = 100000;

// The machine with the image loaded, from reset; each input starts from it.
const thrice::Machine::Snapshot& loaded() {
  static const thrice::Machine::Snapshot snapshot = [] {
    thrice::Machine machine;
    try {
      thrice::load_into(machine, thrice::load_image_file(THRICE_FUZZ_IMAGE));
    } catch (const thrice::ImageError& e) {
      std::fprintf(stderr, "fuzz_gdbstub: %s\n", e.what());
      std::exit(2);
    }
    return machine.snapshot();
  }();
  return snapshot;
}

// Keeps the port bytes away from any output.
class Discard final : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port, std::uint8_t) override { return true; }
};

// The debugger's end: writes `input`, half-closes, drains until end of file.
void play_debugger(int fd, std::span<const std::uint8_t> input) {
  bool writing = true;
  if (input.empty()) {
    ::shutdown(fd, SHUT_WR);
    writing = false;
  }
  for (;;) {
    pollfd pfd{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (::poll(&pfd, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (writing && (pfd.revents & POLLOUT) != 0) {
      const ssize_t sent = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) input = input.subspan(static_cast<std::size_t>(sent));
      if (sent < 0 && errno != EAGAIN && errno != EINTR) writing = false;
      if (input.empty() || !writing) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
      }
    }
    if ((pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char sink[4096];
      const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static_cast<void>(loaded());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  std::thread debugger(play_debugger, fds[0], std::span(data, size));

  // One machine for every input, set back to the loaded image each time.
  static thrice::Machine machine;
  machine.restore(loaded());
  Discard discard;
  {
    thrice::MachineTarget target(machine, &discard, thrice::RunLimits{kRunLimit, nullptr});
    thrice::GdbStubOptions options;
    options.slice = kSlice;
    thrice::GdbStub stub(fds[1], target, options);
    stub.serve();
  }
  // The sink ends with this input; the machine lives on.
  machine.set_sink(nullptr);
  ::shutdown(fds[1], SHUT_RDWR);
  debugger.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
