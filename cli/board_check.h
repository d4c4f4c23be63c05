// The board checked against the expected stream as it runs: the message
// bytes go straight from the machine into a Verifier in large blocks, with
// no capture in between.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "thrice/machine.h"
#include "thrice/progress.h"
#include "thrice/verify.h"

namespace thrice {

// The sink that collects message bytes for the verifier and stops the
// machine at a line limit or once a difference is found. Console bytes are
// counted and dropped.
class BoardStreamCheck final : public PortSink {
 public:
  BoardStreamCheck(Verifier& verifier, std::uint64_t line_limit) : verifier_(verifier), line_limit_(line_limit) {}

  bool port_byte(Port port, std::uint8_t byte) override;
  // Any byte may be the LF that reaches the line limit, so the machine may
  // hold back one byte fewer than the lines left.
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
  bool line_limit_reached() const { return lines_ >= line_limit_; }
  bool differs() const { return differs_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  Verifier& verifier_;
  std::uint64_t line_limit_;
  std::uint64_t lines_ = 0;
  std::uint64_t console_bytes_ = 0;
  bool differs_ = false;
  std::string block_;
};

// Runs `machine` until `check` has seen its line limit, a difference, or
// `stop` is set, drawing `progress` on the way. Returns why it stopped;
// every byte stored is with the verifier then.
StopReason run_board_check(Machine& machine, BoardStreamCheck& check, const std::atomic<bool>* stop,
                           Progress& progress);

}  // namespace thrice
