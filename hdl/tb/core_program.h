// What the example core's two programs share: thrice-core-sim (lock-stepped
// with the board) and thrice-core-run (the core on its own) take the same
// IMAGE LINES [--status VALUE] [--irq-every N] [--fault NAME], plant the
// same core faults, reset the core the same way, count the same message
// lines and give up on a core that stops printing them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core_faults.h"

namespace core_program {

// How this build's core loads (mips1_core's LOAD_DELAY, set with
// THRICE_CORE_LOAD_DELAY by the build).
inline constexpr const char* kCoreBuild = THRICE_CORE_LOAD_DELAY
                                              ? "has the R3000's load delay (the instruction after a load sees "
                                                "the old value)"
                                              : "interlocks its loads";

// One program's command line.
struct Program {
  const char* tool;                        // the name each message starts with
  const char* synopsis;                    // its arguments, as the usage line shows them
  bool has_message = false;                // takes --message FILE
  bool has_help = false;                   // takes --help and -h
  bool has_stop_at_hazard = false;         // takes --stop-at-hazard
  std::span<const FaultName> bus_faults;   // --fault names planted in the testbench's bus
};

struct Options {
  std::string image;
  std::uint64_t lines = 0;
  std::string message_path;  // empty: nowhere; "-": stdout
  std::uint32_t status = 0;
  std::uint32_t irq_every = 0;
  unsigned fault = 0;
  unsigned bus_fault = 0;
  bool stop_at_hazard = false;
};

enum class Parsed { run, help, bad };

// Reads argv into `options`; for bad arguments prints the one-line error
// with the usage and returns Parsed::bad.
Parsed parse_arguments(const Program& program, int argc, char** argv, Options& options);

// The core's message-port bytes, counted by line and written to a file, to
// stdout or nowhere.
class MessageStream {
 public:
  // Opens `path` (empty: nowhere; "-": stdout); false, after the one-line
  // error, when it cannot be opened.
  bool open(const Program& program, const std::string& path);
  void put(unsigned char byte);
  std::uint64_t lines() const { return lines_; }
  // Flushes and closes the file; false, after the one-line error, when a
  // write failed.
  bool close(const Program& program);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t lines_ = 0;
  bool failed_ = false;
};

// Gives up on a core that stops printing: the image prints a line every
// few hundred instructions, so a core that runs this many cycles without
// one has stopped making progress.
class LineWatchdog {
 public:
  static constexpr std::uint64_t kCyclesPerLine = 1'000'000;
  // Counts one cycle with `lines` printed so far; true when the budget has
  // run out.
  bool stalled(std::uint64_t lines);
  // The one-line report of a stall.
  void report(const Program& program) const;

 private:
  std::uint64_t cycles_ = 0, last_line_at_ = 0, seen_lines_ = 0;
};

// Sets the inputs both testbench tops share and takes the core through
// one clock of reset.
template <class Top>
void reset(Top& top, const Options& options) {
  top.reset_status = options.status;
  top.plant = options.fault;
  top.irq_every = options.irq_every;
  top.rst = 1;
  top.clk = 0;
  top.eval();
  top.clk = 1;
  top.eval();
  top.clk = 0;
  top.rst = 0;
  top.eval();
}

}  // namespace core_program
