#include "run.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "commands.h"
#include "outputs.h"
#include "parse.h"
#include "stats.h"
#include "trace.h"
#include "thrice/gdb_session.h"
#include "thrice/progress.h"

namespace thrice {

namespace {

// Why a run was told to stop from outside the machine.
enum class Outside : int { None, Signal, Time };

std::atomic<bool> g_stop{false};
std::atomic<int> g_outside{static_cast<int>(Outside::None)};

extern "C" void on_stop_signal(int) {
  g_outside.store(static_cast<int>(Outside::Signal));
  g_stop.store(true);
}

// Catches Ctrl-C and SIGTERM for the length of a run, so that a stop flushes
// every stored byte; a closed pipe is an output error, not a silent death.
class SignalScope {
 public:
  SignalScope() {
    g_stop = false;
    g_outside = static_cast<int>(Outside::None);
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe_);
  }
  ~SignalScope() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
  }

 private:
  struct sigaction old_int_{}, old_term_{}, old_pipe_{};
};

// Sets the stop flag once the wall-time limit has passed.
class Deadline {
 public:
  explicit Deadline(double seconds) {
    if (seconds <= 0) return;
    // The wait converts to the clock's 64-bit nanoseconds, which end after
    // about 292 years; a longer limit is no limit.
    constexpr double kLongest = 1e9;
    if (seconds > kLongest) return;
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
        g_outside.store(static_cast<int>(Outside::Time));
        g_stop.store(true);
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

std::optional<int> open_output(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  return fd;
}

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

MachineConfig machine_config(const RunOptions& options, const LoadedImage& image) {
  if (!(options.seconds >= 0) || !std::isfinite(options.seconds)) {
    throw UsageError("--seconds: " + std::to_string(options.seconds) + " is not a time in seconds");
  }
  MachineConfig config;
  if (!options.status.empty()) {
    const std::uint64_t status = parse_number_or_throw(options.status, "--status");
    if (status > 0xFFFFFFFFu) throw UsageError("--status: '" + options.status + "' does not fit in 32 bits");
    config.reset_status = static_cast<std::uint32_t>(status);
  }
  config.tick = options.tick;
  if (!options.engine.empty()) {
    const auto engine = engine_from_name(options.engine);
    if (!engine) throw UsageError("--engine: '" + options.engine + "' is not an engine (interp or jit)");
    config.engine = *engine;
  }
  for (const std::string& list : options.irq_at) {
    for (std::uint64_t k : parse_count_list(list, "--irq-at")) config.irq_at.push_back(k);
  }
  for (const std::string& fault : options.faults) {
    const auto [kind, where] = parse_kind_at(fault, "--fault");
    config.faults.push_back(InjectedFault{kind, parse_number_or_throw(where, "--fault")});
  }
  for (const std::string& fault : options.faults_at) {
    const auto [kind, where] = parse_kind_at(fault, "--fault-at");
    const std::uint32_t address = parse_address(where, image, "--fault-at");
    if ((address & 3) != 0 || !Bus::is_ram(address, 4)) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%08x", address);
      throw UsageError(std::string("--fault-at: ") + text + " is not the address of an instruction in RAM");
    }
    config.recurring_faults.push_back(RecurringFault{kind, address});
  }
  return config;
}

bool run_shows_progress(bool stderr_terminal, bool stdout_terminal, bool console_to_file) {
  return stderr_terminal && !stdout_terminal && console_to_file;
}

int run_command(const RunOptions& options) {
  const std::string path = options.image.empty() ? default_image_path() : options.image;
  LoadedImage image;
  MachineConfig config;
  try {
    image = load_image_file(path);
    config = machine_config(options, image);
  } catch (const ImageError& e) {
    report_error(e.what());
    return 2;
  } catch (const UsageError& e) {
    report_error(e.what());
    return 2;
  }

  // Every output file opens before the run, so a bad path costs nothing.
  auto open_file = [](const std::string& path) -> std::unique_ptr<FdWriter> {
    const auto fd = open_output(path);
    if (!fd) {
      report_error(path + ": cannot open: " + std::strerror(errno));
      return nullptr;
    }
    auto writer = std::make_unique<FdWriter>(*fd, path);
    writer->set_close_on_destroy(true);
    return writer;
  };
  std::unique_ptr<FdWriter> console_file, trace_out, stats_out;
  if (!options.console_file.empty() && !(console_file = open_file(options.console_file))) return 2;
  if (!options.trace.empty() && !(trace_out = open_file(options.trace))) return 2;
  if (!options.stats_json.empty() && !(stats_out = open_file(options.stats_json))) return 2;

  Machine machine(config);
  load_into(machine, image);

  FdWriter message(STDOUT_FILENO, "stdout");
  FdWriter standard_error(STDERR_FILENO, "stderr");
  FdWriter& console = console_file ? *console_file : standard_error;
  PortOutputs outputs(message, console, options.format, PortLimits{options.lines, options.console_bytes}, machine);
  machine.set_sink(&outputs);

  std::optional<TraceWriter> tracer;
  if (trace_out) tracer.emplace(*trace_out, options.trace_from, options.trace_count);
  std::optional<MixCounter> mix;
  const bool want_stats = options.stats || !options.stats_json.empty();
  if (want_stats) mix.emplace();
  ObserverPair both(tracer ? &*tracer : nullptr, mix ? &*mix : nullptr);
  Observer* observer = tracer && mix ? static_cast<Observer*>(&both)
                       : tracer      ? static_cast<Observer*>(&*tracer)
                       : mix         ? static_cast<Observer*>(&*mix)
                                     : nullptr;

  SignalScope signals;
  std::optional<std::string> debugger_end;
  const auto started = std::chrono::steady_clock::now();
  StopReason reason;
  {
    Deadline deadline(options.seconds);
    Progress progress(std::cerr,
                      run_shows_progress(stderr_is_terminal(), stdout_is_terminal(), !options.console_file.empty()));
    RunLimits limits;
    limits.stop = &g_stop;
    const std::uint64_t end = options.instructions;
    // A limit of 0 lines or console bytes is reached before the first
    // instruction.
    bool run_on = !outputs.line_limit_reached() && !outputs.console_limit_reached();
    reason = run_on ? StopReason::InstructionLimit : StopReason::SinkStop;
    if (run_on && !options.gdb.empty()) {
      // The debugger drives the machine first; after a detach the run goes
      // on to its limits without it.
      const GdbOutcome outcome =
          run_gdb_session(machine, GdbOptions{options.gdb, &outputs, RunLimits{end, &g_stop}, observer}, std::cerr);
      if (!outcome.ok) return 2;
      run_on = outcome.end == SessionEnd::Detached;
      if (outcome.end == SessionEnd::Killed || outcome.end == SessionEnd::Disconnected) {
        debugger_end = outcome.end == SessionEnd::Killed ? "killed by the debugger" : "the debugger disconnected";
      }
      reason = outcome.reason;
    }
    constexpr std::uint64_t kSlice = 1 << 24;
    while (run_on) {
      const std::uint64_t now = machine.counters().instructions;
      limits.until = std::min(end, now + kSlice);
      // A trace alone needs the observed path only inside its window.
      Observer* watching = observer;
      if (tracer && !mix) {
        if (now < tracer->window_begin()) {
          watching = nullptr;
          limits.until = std::min(limits.until, tracer->window_begin());
        } else if (now >= tracer->window_end()) {
          watching = nullptr;
        } else {
          limits.until = std::min(limits.until, tracer->window_end());
        }
      }
      reason = machine.run(limits, watching);
      progress.update(outputs.message_lines());
      run_on = reason == StopReason::InstructionLimit && machine.counters().instructions < end;
    }
    progress.finish();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  message.flush();
  console.flush();
  if (trace_out) trace_out->flush();

  std::string why;
  int status = 0;
  switch (reason) {
    case StopReason::InstructionLimit: why = "instruction limit (" + count_text(options.instructions, "instruction", "instructions") + ")"; break;
    case StopReason::SinkStop:
      if (outputs.line_limit_reached()) {
        why = "line limit (" + count_text(options.lines, "line", "lines") + ")";
      } else {
        why = "console limit (" + count_text(options.console_bytes, "byte", "bytes") + ")";
      }
      break;
    case StopReason::StopRequested:
      if (g_outside.load() == static_cast<int>(Outside::Time)) {
        why = "time limit";
      } else {
        why = "interrupted";
        status = 130;
      }
      break;
    case StopReason::Breakpoint: why = "breakpoint"; break;
    case StopReason::Watchpoint: why = "watchpoint"; break;
    case StopReason::EventLimit: why = "event limit"; break;
  }
  // The debugger ended the run as its user asked; that is no Ctrl-C.
  if (debugger_end) {
    why = *debugger_end;
    status = 0;
  }
  // A failed write stops the run at once, and one in the last flush loses
  // bytes whatever else stopped it: either way the run failed.
  if (outputs.broken()) {
    const FdWriter& bad = message.broken() ? message : console;
    why = "output error: " + bad.name() + ": " + bad.error();
    status = 1;
  }
  if (trace_out && trace_out->broken()) {
    report_error(options.trace + ": " + trace_out->error());
    status = 1;
  }
  if (!options.quiet) {
    // The console's dots share stderr by default: the report starts a line.
    if (!console_file && outputs.console_line_open()) std::cerr << '\n';
    report_error("stopped: " + why + " after " +
                 count_text(machine.counters().instructions, "instruction", "instructions"));
  }

  RunStats stats;
  stats.machine = machine.counters();
  stats.message_bytes = outputs.message_bytes();
  stats.message_lines = outputs.message_lines();
  stats.console_bytes = outputs.console_bytes();
  stats.stop_reason = why;
  stats.host_seconds = seconds;
  if (outputs.message_lines() > 1) {
    stats.instructions_per_line = static_cast<double>(outputs.last_line_at() - outputs.first_line_at()) /
                                  static_cast<double>(outputs.message_lines() - 1);
  }
  stats.mix = mix ? &*mix : nullptr;
  if (options.stats) write_stats_text(stats, std::cerr);
  if (stats_out) {
    std::ostringstream json;
    write_stats_json(stats, json);
    stats_out->buffer() = json.str();
    if (!stats_out->flush()) {
      report_error(options.stats_json + ": " + stats_out->error());
      status = status ? status : 1;
    }
  }
  return status;
}

void add_run_command(CLI::App& app, int& status) {
  auto options = std::make_shared<RunOptions>();
  auto format = std::make_shared<std::string>("text");
  auto* cmd = app.add_subcommand("run", "Load an image and run it from reset on the board");
  const CLI::Validator count(to_decimal_count, "");
  cmd->add_option("IMAGE", options->image, "the ELF image to run (default: the demo image)")->type_name("");
  cmd->add_option("--lines", options->lines, "stop after N LF bytes on the message port (the banner is line 1)")->type_name("N")->transform(count);
  cmd->add_option("--instructions", options->instructions, "stop after N retired instructions")->type_name("N")->transform(count);
  cmd->add_option("--console-bytes", options->console_bytes, "stop after N bytes on the console port")->type_name("N")->transform(count);
  cmd->add_option("--seconds", options->seconds, "stop after S seconds of wall time")->type_name("S");
  cmd->add_option("--format", *format, "the message stream on stdout: text (drop 0x00), raw, escaped")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"text", "raw", "escaped"}));
  cmd->add_option("--console", options->console_file, "write the console stream to FILE (default: stderr)")->type_name("FILE");
  cmd->add_option("--tick", options->tick, "an interrupt request every N retired instructions")->type_name("N")->transform(count);
  cmd->add_option("--irq-at", options->irq_at, "interrupt requests when the retired count reaches K,K,...")
      ->type_name("K,K,...")
      ->allow_extra_args(false);
  cmd->add_option("--fault", options->faults, "raise exception KIND once at instruction count K (KIND@K)")
      ->type_name("KIND@K")
      ->allow_extra_args(false);
  cmd->add_option("--fault-at", options->faults_at,
                  "raise KIND every time the instruction at ADDR (a number or symbol) is about to run (KIND@ADDR)")
      ->type_name("KIND@ADDR")
      ->allow_extra_args(false);
  cmd->add_option("--engine", options->engine,
                  "run unobserved code on the interpreter or translated to host code: interp, jit (default: "
                  "jit where built, or $THRICE_ENGINE)")
      ->type_name("ENGINE");
  cmd->add_option("--status", options->status, "Status at reset (default 0)")->type_name("VALUE");
  cmd->add_flag("--stats", options->stats, "print a short summary on stderr at the end");
  cmd->add_option("--stats-json", options->stats_json, "write the summary as JSON to FILE")->type_name("FILE");
  cmd->add_option("--trace", options->trace, "write one line per retired instruction and exception to FILE")
      ->type_name("FILE");
  cmd->add_option("--trace-from", options->trace_from, "start the trace at instruction K (the first is 1)")
      ->type_name("K")
      ->transform(count);
  cmd->add_option("--trace-count", options->trace_count, "trace at most N instructions")->type_name("N")->transform(count);
  cmd->add_option("--gdb", options->gdb,
                  "wait for gdb on [HOST:]PORT before the first instruction; HOST defaults to 127.0.0.1 "
                  "(loopback only: whoever connects controls the machine); port 0 picks a free port and "
                  "prints it")
      ->type_name("[HOST:]PORT");
  cmd->add_flag("-q,--quiet", options->quiet, "do not report why the run stopped");
  cmd->footer("Exception kinds: " + exc_names() +
                ".\nInterrupt requests are taken only while Status.IEc is 1. The demo image sets Status to 1 in "
                "its exception entry and nowhere else, so with the default Status 0 at reset --tick and --irq-at "
                "wait until --status 1 or a first --fault enables them."
                "\nNumbers may be decimal or hexadecimal with 0x. Exit status: 0 at a limit, 1 on an output "
                "error, 2 for bad usage or a bad image, 130 after Ctrl-C.");
  cmd->callback([cmd, options, format, &status] {
    options->format = *parse_stream_format(*format);
    if (cmd->count("--gdb") != 0 && options->gdb.empty()) {
      report_error("--gdb: an empty endpoint; give [HOST:]PORT");
      status = 2;
      return;
    }
    status = run_command(*options);
  });
}

}  // namespace thrice
