// Where the board's two port streams go: buffered writes to a file
// descriptor, with the counts and limits that can stop a run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <span>
#include <string>

#include "fd_io.h"
#include "thrice/expect.h"
#include "thrice/machine.h"

namespace thrice {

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
  bool port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) override;

  // The two writers reach one file (a terminal both stdout and stderr
  // show, a pipe both go to): the bytes of both ports then reach it in the
  // order they were stored, each writer emptied before the other writes.
  void set_shared_file(bool shared) { shared_file_ = shared; }
  // On a terminal both ports share, the console's printable bytes are shown
  // in reverse video (each byte on its own, so no state is left open), to
  // tell the dots of interrupts from the message text they land in.
  void set_mark_console(bool mark) { mark_console_ = mark; }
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
  bool mark_console_ = false;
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
