// A gdb remote serial protocol stub over one connected socket, and the
// helpers that open the listening socket for it.
//
// The stub is single-threaded: while the target runs it polls the socket
// between slices of instructions, so an interrupt from the debugger stops
// the target without a second thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thrice/gdb_target.h"

namespace thrice {

namespace gdb {
class PacketReader;
}

// How a debugging session ended.
enum class SessionEnd : std::uint8_t {
  Killed,        // the debugger sent 'k'
  Detached,      // the debugger sent 'D'; the target may run on
  Disconnected,  // the connection closed or failed
  TargetEnded,   // the target reached the end of its run
  Cancelled,     // the stop flag was raised while the debugger held the target
  Dropped,       // the stub closed a connection that misbehaved; drop_reason() says how
};

struct GdbStubOptions {
  // Instructions per continue slice, between two looks at the socket.
  std::uint64_t slice = 100'000;
  // When set and it becomes true, a session waiting for the debugger ends
  // with SessionEnd::Cancelled. Checked at least every kStopPollMillis.
  const std::atomic<bool>* stop = nullptr;
  // A debugger that takes none of the stub's bytes for this long is dropped,
  // so one that stops reading cannot hold the run.
  std::chrono::milliseconds send_timeout{10'000};
};

inline constexpr int kStopPollMillis = 100;

// Packets the debugger may send ahead of the replies (gdb sends none while
// the target runs): beyond either bound the stub drops the connection. One
// read of the socket never exceeds them, so a burst sent while the target
// stands still is always answered.
inline constexpr std::size_t kMaxQueuedPackets = 1024;
inline constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
// Breakpoints and watchpoints the debugger may hold at once; past them an
// insertion gets an error reply.
inline constexpr std::size_t kMaxBreakpoints = 256;
inline constexpr std::size_t kMaxWatchpoints = 64;

class GdbStub {
 public:
  // The stub neither owns nor closes the descriptor.
  GdbStub(int fd, GdbTarget& target, GdbStubOptions options = {});
  ~GdbStub();
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  // Answers packets until the session ends.
  SessionEnd serve();
  // For SessionEnd::Dropped: what the debugger did, as one sentence.
  const std::string& drop_reason() const { return drop_reason_; }

 private:
  // A handler gets the packet without its name and returns the reply; it
  // may end the session by setting end_.
  using Handler = std::string (GdbStub::*)(std::string_view args);
  static const std::map<std::string, Handler, std::less<>>& handlers();

  std::string dispatch(std::string_view payload);
  // Records how the session ends; the first reason stays.
  void end_session(SessionEnd end);
  void drop(std::string reason);
  bool queue_packet(std::string payload);
  // Waits for input; false when the session has to end (end_ says why).
  bool read_more(int timeout_millis);
  bool send_raw(std::string_view bytes);
  bool send_packet(std::string_view payload);
  std::string run_target(ResumeKind kind);
  std::string stop_reply(const StopEvent& event);
  bool watched_value_readable(std::uint32_t address);

  std::string handle_stop_reason(std::string_view args);
  std::string handle_read_registers(std::string_view args);
  std::string handle_write_registers(std::string_view args);
  std::string handle_read_register(std::string_view args);
  std::string handle_write_register(std::string_view args);
  std::string handle_read_memory(std::string_view args);
  std::string handle_write_memory_hex(std::string_view args);
  std::string handle_write_memory_binary(std::string_view args);
  std::string handle_continue(std::string_view args);
  std::string handle_step(std::string_view args);
  std::string handle_resume(std::string_view args, ResumeKind kind);
  std::string handle_vcont_query(std::string_view args);
  std::string handle_vcont(std::string_view args);
  std::string handle_insert_point(std::string_view args);
  std::string handle_remove_point(std::string_view args);
  std::string handle_point(std::string_view args, bool insert);
  std::string handle_kill(std::string_view args);
  std::string handle_detach(std::string_view args);
  std::string handle_set_thread(std::string_view args);
  std::string handle_supported(std::string_view args);
  std::string handle_xfer(std::string_view args);
  std::string handle_attached(std::string_view args);
  std::string handle_current_thread(std::string_view args);
  std::string handle_first_thread_info(std::string_view args);
  std::string handle_next_thread_info(std::string_view args);
  std::string handle_offsets(std::string_view args);
  std::string handle_monitor(std::string_view args);

  int fd_;
  GdbTarget& target_;
  GdbStubOptions options_;
  std::unique_ptr<gdb::PacketReader> reader_;
  std::deque<std::string> pending_;   // whole packets not yet answered
  std::size_t pending_bytes_ = 0;     // their payloads' size
  bool running_ = false;              // the target runs a continue or step
  bool interrupt_pending_ = false;    // 0x03 arrived for the current run
  std::string last_reply_;            // framed, for a '-' from the debugger
  std::string last_stop_;             // the answer to '?'
  std::optional<SessionEnd> end_;
  std::string drop_reason_;
  std::vector<std::uint32_t> breakpoints_;                            // distinct addresses
  std::vector<std::pair<std::uint32_t, std::uint32_t>> watchpoints_;  // as gdb inserted them
};

// A listening address, "[HOST:]PORT". HOST is a name or numeric address
// (an IPv6 one in brackets) and defaults to the loopback address, so the
// machine is not exposed unless the user says so. PORT 0 lets the system
// pick a free port.
struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

// nullopt, with the fault in *error, when the text is no endpoint.
std::optional<Endpoint> parse_endpoint(std::string_view text, std::string* error);

// Owns a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Listener {
  UniqueFd fd;
  std::string address;  // the bound address as "host:port", the port as chosen
};

// Binds and listens. nullopt, with the fault in *error, when that fails.
std::optional<Listener> listen_endpoint(const Endpoint& endpoint, std::string* error);

// The address of a connected socket's peer as "host:port"; "?" when the
// system cannot tell.
std::string peer_address(int fd);

// Waits for one connection. An invalid descriptor, with the fault in
// *error, when accepting fails; an invalid one with an empty error when
// *stop became true first.
UniqueFd accept_connection(const Listener& listener, const std::atomic<bool>* stop, std::string* error);

}  // namespace thrice
