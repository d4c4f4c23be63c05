// Where the board's two port streams go: buffered writes to a file
// descriptor, with the counts and limits that can stop a run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <span>
#include <string>

#include "thrice/expect.h"
#include "thrice/machine.h"

namespace thrice {

// A buffered output file descriptor. A write that fails (a closed pipe, a
// full disk) marks it broken; the run then stops and the tool says why, or
// ends quietly when the reader of a pipe has gone (pipe_closed()).
class FdWriter {
 public:
  explicit FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // Opens the file `path` for writing, truncated. Null, with the reason in
  // `error`, when it cannot be opened.
  static std::unique_ptr<FdWriter> open(const std::string& path, std::string& error);

  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  ~FdWriter();

  std::string& buffer() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kFlushSize) flush();
  }
  bool flush();
  bool broken() const { return broken_; }
  // The write failed because nothing reads the pipe any more.
  bool pipe_closed() const { return pipe_closed_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  void set_close_on_destroy(bool close) { close_ = close; }
  // Called before bytes go out: a progress line on the same terminal
  // erases itself there.
  void set_before_write(std::function<void()> hook) { before_write_ = std::move(hook); }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  int fd_;
  std::string name_;
  std::string buffer_;
  bool broken_ = false;
  bool pipe_closed_ = false;
  bool close_ = false;
  std::function<void()> before_write_;
  std::string error_;
};

struct PortLimits {
  std::uint64_t lines = std::numeric_limits<std::uint64_t>::max();          // LF bytes on the message port
  std::uint64_t console_bytes = std::numeric_limits<std::uint64_t>::max();
};

// The sink the tool gives the machine: formats message bytes, passes
// console bytes through, counts both, and asks to stop at a limit.
class PortOutputs final : public PortSink {
 public:
  PortOutputs(FdWriter& message, FdWriter& console, StreamFormat format, PortLimits limits, const Machine& machine)
      : message_(message), console_(console), format_(format), limits_(limits), machine_(machine) {}

  bool port_byte(Port port, std::uint8_t byte) override;
  // Every byte short of a limit is safe to batch: each one adds at most one
  // line or one console byte.
  std::uint64_t quiet_bytes() const override;
  bool port_bytes(std::span<const PortByte> bytes) override;

  // The two writers reach one file (a terminal both stdout and stderr
  // show, a pipe both go to): the bytes of both ports then reach it in the
  // order they were stored, each writer emptied before the other writes.
  void set_shared_file(bool shared) { shared_file_ = shared; }
  // The message writer also carries the trace, whose lines must stay
  // whole: port bytes bound for it wait for the line feed that ends their
  // line, so they fall between trace lines. release_held() writes what
  // still waits, at the end of a run.
  void set_hold_partial_lines(bool hold) { hold_ = hold; }
  void release_held();

  // True when the last byte that reached the message writer, or the
  // console writer, or either of them (whichever wrote last), was not an LF.
  bool message_line_open() const { return message_out_ && last_message_byte_ != '\n'; }
  bool any_line_open() const {
    return last_port_ == Port::Console ? console_line_open() : message_line_open();
  }

  std::uint64_t message_bytes() const { return message_bytes_; }
  std::uint64_t message_lines() const { return message_lines_; }
  std::uint64_t console_bytes() const { return console_bytes_; }
  // True when console bytes were written and the last was not an LF.
  bool console_line_open() const {
    return console_bytes_ != 0 && last_console_byte_ != '\n' && !console_line_broken_;
  }
  bool line_limit_reached() const { return message_lines_ >= limits_.lines; }
  bool console_limit_reached() const { return console_bytes_ >= limits_.console_bytes; }
  bool broken() const { return message_.broken() || console_.broken(); }
  // The console's terminal got an LF that is not in the stream, to give a
  // progress line a line of its own: the console line there is closed.
  void console_line_broken() { console_line_broken_ = true; }
  // The instruction count at which the first and the last LF were stored.
  std::uint64_t first_line_at() const { return first_line_at_; }
  std::uint64_t last_line_at() const { return last_line_at_; }

 private:
  FdWriter& message_;
  FdWriter& console_;
  StreamFormat format_;
  PortLimits limits_;
  const Machine& machine_;
  std::uint64_t message_bytes_ = 0;
  std::uint64_t message_lines_ = 0;
  std::uint64_t console_bytes_ = 0;
  std::uint8_t last_console_byte_ = 0;
  std::uint8_t last_message_byte_ = 0;
  bool message_out_ = false;  // a message byte reached the output
  Port last_port_ = Port::Message;
  bool shared_file_ = false;
  bool hold_ = false;
  bool console_line_broken_ = false;
  std::string held_;  // bytes that wait for the end of their line

  // Empties the other port's writer before a byte of `port` is written,
  // when both reach one file.
  void switch_to(Port port);
  // Where a byte of `port` goes: the writer's buffer, or the held line.
  std::string& destination(Port port);
  FdWriter& writer(Port port) { return port == Port::Console ? console_ : message_; }
  std::uint64_t first_line_at_ = 0;
  std::uint64_t last_line_at_ = 0;

  // A byte stored by the instruction that retires as number `count`.
  bool take(Port port, std::uint8_t byte, std::uint64_t count);
  // A message line ended by the byte of the instruction that retired as
  // number `count`.
  void note_line_feed(std::uint64_t count);
};

}  // namespace thrice
