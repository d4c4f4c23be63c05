// The board checked against the expected stream as it runs: the message
// bytes go straight from the machine into a Verifier, with no capture in
// between, and reach it at the end of every slice of the run, so a
// difference is found soon after the board writes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "thrice/machine.h"
#include "thrice/progress.h"
#include "thrice/verify.h"

namespace thrice {

// Events (instructions retired and exceptions taken) with no new message
// line after which the board's stream counts as stalled. The demo image
// takes a few hundred instructions a line, a few thousand under the
// densest interrupts; a board that has written no LF for ten million is
// hung or faulting in a loop.
inline constexpr std::uint64_t kDefaultLineEvents = 10'000'000;

// The limits of a board check besides the line limit, as `run` has them.
struct BoardCheckLimits {
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t instructions = kNone;   // retired instructions since reset
  std::uint64_t events = kNone;         // events since reset
  std::uint64_t console_bytes = kNone;  // bytes on the console port
  std::uint64_t line_events = kDefaultLineEvents;  // the stall limit, events per line
};

// The sink that collects message bytes for the verifier and stops the
// machine at a line limit, a console limit, or once a difference is found.
// Console bytes are counted and dropped.
class BoardStreamCheck final : public PortSink {
 public:
  BoardStreamCheck(Verifier& verifier, std::uint64_t line_limit) : verifier_(verifier), line_limit_(line_limit) {}

  bool port_byte(Port port, std::uint8_t byte) override;
  // Any byte may be the LF that reaches the line limit, or the console
  // byte that reaches the console limit, so the machine may hold back one
  // byte fewer than the nearer of the two.
  std::uint64_t quiet_bytes() const override;
  bool port_bytes(std::span<const PortByte> bytes) override;
  bool port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) override;

  // Hands the bytes still held to the verifier; false once it has found a
  // difference.
  bool flush();
  // LF bytes stored so far.
  std::uint64_t lines() const { return lines_; }
  std::uint64_t console_bytes() const { return console_bytes_; }
  void set_line_limit(std::uint64_t limit) { line_limit_ = limit; }
  void set_console_limit(std::uint64_t limit) { console_limit_ = limit; }
  bool line_limit_reached() const { return lines_ >= line_limit_; }
  bool console_limit_reached() const { return console_bytes_ >= console_limit_; }
  bool differs() const { return differs_; }
  // Set by run_board_check: the stream stopped for the stall limit.
  bool stalled() const { return stalled_; }
  void set_stalled(bool stalled) { stalled_ = stalled; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  bool done() const { return differs_ || line_limit_reached() || console_limit_reached(); }
  Verifier& verifier_;
  std::uint64_t line_limit_;
  std::uint64_t console_limit_ = BoardCheckLimits::kNone;
  std::uint64_t lines_ = 0;
  std::uint64_t console_bytes_ = 0;
  bool differs_ = false;
  bool stalled_ = false;
  std::string block_;
};

// Runs `machine` until `check` has seen its line limit or a difference,
// `stop` is set, or one of `limits` is reached: InstructionLimit,
// EventLimit (also for a stall, which check.stalled() then tells), or
// SinkStop for the console limit too. Draws `progress` on the way. Every
// byte stored is with the verifier when it returns.
StopReason run_board_check(Machine& machine, BoardStreamCheck& check, const std::atomic<bool>* stop,
                           Progress& progress, const BoardCheckLimits& limits = {});

}  // namespace thrice
