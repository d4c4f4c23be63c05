// `thrice run`: loads an image, runs it from reset and shows both port
// streams.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "thrice/expect.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {

// A limit that was not given.
inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct RunOptions {
  std::string image;  // empty: the demo image
  std::uint64_t lines = kNoLimit;
  std::uint64_t instructions = kNoLimit;
  std::uint64_t console_bytes = kNoLimit;
  std::uint64_t events = kNoLimit;  // instructions retired and exceptions taken, together
  std::optional<double> seconds;    // none: no time limit
  StreamFormat format = StreamFormat::kText;
  std::string console_file;  // empty: stderr; "-": stdout
  std::uint64_t tick = 0;
  std::vector<std::string> irq_at;
  std::vector<std::string> faults;
  std::vector<std::string> faults_at;
  std::string status;
  bool stats = false;
  std::string stats_json;  // "-": stdout
  std::string trace;       // "-": stdout
  std::uint64_t trace_from = 1;
  std::uint64_t trace_count = kNoLimit;  // 0: nothing
  std::string gdb;
  bool quiet = false;
  std::string engine;  // empty: the process's default
  bool load_delay = false;
  std::string hazards;  // "report", "error"; empty: off
};

// The machine configuration that the options ask for; throws UsageError.
MachineConfig machine_config(const RunOptions& options, const LoadedImage& image);

// The image a run starts from and the machine settings its options ask for.
struct RunSetup {
  LoadedImage image;
  MachineConfig config;
};
// Loads the image `image_option` names (the default image when it is empty)
// and builds the settings `options` ask for. On a bad image or option it
// reports the error (unless a signal broke off the reading, which is told as
// the stop it asked for) and returns nothing; the caller exits with 2.
std::optional<RunSetup> prepare_run(const std::string& image_option, const RunOptions& options);

// Whether a run draws its progress line on stderr: only on a terminal, and
// not while the message stream is written to a terminal, which the line
// would be drawn over. A console stream on stderr shares the line: the
// progress line is erased before console bytes are written, and drawn
// again below a console line left open, which the terminal alone sees
// ended.
bool run_shows_progress(bool stderr_terminal, bool stdout_terminal);

// Interrupt requests that wait while Status.IEc is 0 are never taken; the
// demo image leaves Status as it is at reset until its first exception.
// Says so on stderr when a run made requests and took none.
void note_untaken_interrupts(const Machine& machine);

int run_command(const RunOptions& options);

}  // namespace thrice
