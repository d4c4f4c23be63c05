// Where the board's two port streams go: buffered writes to a file
// descriptor, with the counts and limits that can stop a run.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "thrice/expect.h"
#include "thrice/machine.h"

namespace thrice {

// A buffered output file descriptor. A write that fails (a closed pipe, a
// full disk) marks it broken; the run then stops and the tool says why.
class FdWriter {
 public:
  explicit FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  ~FdWriter();

  std::string& buffer() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kFlushSize) flush();
  }
  bool flush();
  bool broken() const { return broken_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  void set_close_on_destroy(bool close) { close_ = close; }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  int fd_;
  std::string name_;
  std::string buffer_;
  bool broken_ = false;
  bool close_ = false;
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

  std::uint64_t message_bytes() const { return message_bytes_; }
  std::uint64_t message_lines() const { return message_lines_; }
  std::uint64_t console_bytes() const { return console_bytes_; }
  // True when console bytes were written and the last was not an LF.
  bool console_line_open() const { return console_bytes_ != 0 && last_console_byte_ != '\n'; }
  bool line_limit_reached() const { return message_lines_ >= limits_.lines; }
  bool console_limit_reached() const { return console_bytes_ >= limits_.console_bytes; }
  bool broken() const { return message_.broken() || console_.broken(); }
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
  std::uint64_t first_line_at_ = 0;
  std::uint64_t last_line_at_ = 0;

  // A byte stored by the instruction that retires as number `count`.
  bool take(Port port, std::uint8_t byte, std::uint64_t count);
};

}  // namespace thrice
