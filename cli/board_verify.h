// `verify --board`: the board checked against the expected stream as it
// runs. The message bytes go straight from the machine into a Verifier,
// with no capture in between, and reach it at the end of every slice of
// the run, so a difference is found soon after the board writes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "thrice/machine.h"
#include "progress.h"
#include "thrice/verify.h"

namespace thrice {

// Events (instructions retired and exceptions taken) with no new message
// line after which the board's stream counts as stalled. The demo image
// takes a few hundred instructions a line, a few thousand under the
// densest interrupts; a board that has written no LF for ten million is
// hung or faulting in a loop.
inline constexpr std::uint64_t kDefaultLineEvents = 10'000'000;

// The limits of a board check besides the line limit, as `run` has them.
struct BoardVerifyLimits {
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t instructions = kNone;   // retired instructions since reset
  std::uint64_t events = kNone;         // events since reset
  std::uint64_t console_bytes = kNone;  // bytes on the console port
  std::uint64_t line_events = kDefaultLineEvents;  // the stall limit, events per line
};

class ParallelCheck;

// The cores a check may use: those this process may run on.
unsigned available_cores();

// The sink that collects message bytes for the verifier and stops the
// machine at a line limit, a console limit, or once a difference is found.
// Console bytes are counted and dropped.
//
// With jobs, the board's thread only collects: blocks of whole lines,
// each tagged with its first line, are checked by that many threads of
// their own (a line depends only on 3^n modulo 2^32, so any block can be
// checked alone), and finish() leaves in `verifier` the result for the
// whole stream, its first difference included.
class BoardStreamVerify final : public PortSink {
 public:
  BoardStreamVerify(Verifier& verifier, std::uint64_t line_limit, unsigned jobs = 0);
  ~BoardStreamVerify() override;

  bool port_byte(Port port, std::uint8_t byte) override;
  // Any byte may be the LF that reaches the line limit, or the console
  // byte that reaches the console limit, so the machine may hold back one
  // byte fewer than the nearer of the two.
  std::uint64_t quiet_bytes() const override;
  bool port_bytes(std::span<const PortByte> bytes) override;
  bool port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) override;

  // Hands the bytes still held to the verifier (with jobs: the whole lines
  // among them, once there are enough); false once a difference is found.
  bool flush();
  // Hands over every byte still held and, with jobs, waits for every block
  // to be checked; the check may go on after it.
  void finish();
  // LF bytes stored so far.
  std::uint64_t lines() const { return lines_; }
  std::uint64_t console_bytes() const { return console_bytes_; }
  void set_line_limit(std::uint64_t limit) { line_limit_ = limit; }
  void set_console_limit(std::uint64_t limit) { console_limit_ = limit; }
  bool line_limit_reached() const { return lines_ >= line_limit_; }
  bool console_limit_reached() const { return console_bytes_ >= console_limit_; }
  bool differs() const { return differs_.load(std::memory_order_relaxed); }
  // Set by run_board_verify: the stream stopped for the stall limit.
  bool stalled() const { return stalled_; }
  void set_stalled(bool stalled) { stalled_ = stalled; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  bool done() const { return differs() || line_limit_reached() || console_limit_reached(); }
  Verifier& verifier_;
  std::uint64_t line_limit_;
  std::uint64_t console_limit_ = BoardVerifyLimits::kNone;
  std::uint64_t lines_ = 0;
  std::uint64_t console_bytes_ = 0;
  std::atomic<bool> differs_{false};
  bool stalled_ = false;
  std::string block_;
  // Hands the held bytes up to the last LF to the threads.
  void hand_over();
  unsigned jobs_ = 0;
  std::unique_ptr<ParallelCheck> parallel_;
  std::uint64_t lines_handed_ = 0;  // LF bytes in the blocks handed to the threads
};

// Runs `machine` until `check` has seen its line limit or a difference,
// `stop` is set, or one of `limits` is reached: InstructionLimit,
// EventLimit (also for a stall, which check.stalled() then tells), or
// SinkStop for the console limit too. Draws `progress` on the way. Every
// byte stored is with the verifier when it returns.
StopReason run_board_verify(Machine& machine, BoardStreamVerify& check, const std::atomic<bool>* stop,
                           Progress& progress, const BoardVerifyLimits& limits = {});

}  // namespace thrice
