#include "run.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "commands.h"
#include "gdb_session.h"
#include "hazards.h"
#include "option_checks.h"
#include "outputs.h"
#include "parse.h"
#include "signals.h"
#include "stats.h"
#include "stream_tools.h"
#include "terminal.h"
#include "trace.h"
#include "thrice/hex.h"
#include "progress.h"

namespace thrice {

namespace {

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Whether two output paths name one regular file (a device such as
// /dev/null may take any number of outputs); "-" is stdout, which outputs
// share in order.
bool same_output(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == "-" || b == "-") return false;
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
    // Not made yet: the same place spelled two ways.
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    return !ea && !eb && ca.lexically_normal() == cb.lexically_normal();
  }
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The run's outputs. Every file opens before the run, so a bad path costs
// nothing; "-" shares the writer of stdout, so bytes sent there by the
// message stream, the console and the trace keep their order.
struct RunFiles {
  FdWriter stdout_writer{STDOUT_FILENO, "stdout"};
  FdWriter stderr_writer{STDERR_FILENO, "stderr"};
  std::unique_ptr<FdWriter> console_file, trace_file, stats_file;
  FdWriter* console = &stderr_writer;
  FdWriter* trace = nullptr;
  FdWriter* stats = nullptr;

  // False, with the error reported, when a file cannot be opened, or when
  // two outputs name one file: their bytes would overwrite each other.
  bool open(const RunOptions& options) {
    const std::pair<const char*, const std::string*> named[] = {
        {"--console", &options.console_file}, {"--trace", &options.trace}, {"--stats-json", &options.stats_json}};
    for (std::size_t i = 0; i < std::size(named); ++i) {
      // The file stdout already writes: "-" shares stdout in order, the file's
      // own name would overwrite it.
      struct stat file{}, out{};
      const std::string& path = *named[i].second;
      if (!path.empty() && path != "-" && ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
          ::fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev && file.st_ino == out.st_ino) {
        report_error(std::string(named[i].first) + ": " + path + " is also stdout; give - to write it there");
        return false;
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (same_output(*named[i].second, *named[j].second)) {
          report_error(std::string(named[i].first) + ": " + *named[i].second + " is also the " + named[j].first +
                       " file; give each output a file of its own");
          return false;
        }
      }
    }
    return open_one(options.console_file, console_file, console) &&
           open_one(options.trace, trace_file, trace) && open_one(options.stats_json, stats_file, stats);
  }

  bool console_on_stderr() const { return console == &stderr_writer; }

  // Every writer that may have failed, with the name it reports.
  std::vector<const FdWriter*> all() const {
    std::vector<const FdWriter*> writers = {&stdout_writer, &stderr_writer};
    for (const auto& file : {&console_file, &trace_file, &stats_file}) {
      if (*file) writers.push_back(file->get());
    }
    return writers;
  }

 private:
  bool open_one(const std::string& path, std::unique_ptr<FdWriter>& owned, FdWriter*& use) {
    if (path.empty()) return true;
    if (path == "-") {
      use = &stdout_writer;
      return true;
    }
    std::string error;
    owned = FdWriter::open(path, error);
    if (!owned) {
      report_error(path + ": " + error);
      return false;
    }
    use = owned.get();
    return true;
  }
};

// The observer a run asks for: the trace. The instruction mix needs none:
// the machine counts operations on either engine.
struct RunObservers {
  std::optional<TraceWriter> tracer;

  RunObservers(const RunOptions& options, FdWriter* trace, const LoadedImage& image, const Machine& machine) {
    if (trace) tracer.emplace(*trace, options.trace_from, options.trace_count, image, machine);
  }

  // Every observer, for the whole run.
  Observer* all() { return tracer ? &*tracer : nullptr; }

  // The observer for the next slice of a run now at `count`, and the count
  // the slice must end at: the trace needs the observed path only inside
  // its window.
  Observer* for_slice(std::uint64_t count, std::uint64_t& until) {
    if (!tracer) return nullptr;
    if (count < tracer->window_begin()) {
      until = std::min(until, tracer->window_begin());
      return nullptr;
    }
    if (count >= tracer->window_end()) return nullptr;
    until = std::min(until, tracer->window_end());
    return &*tracer;
  }
};

// Events (instructions retired and exceptions taken) since reset.
std::uint64_t events_done(const Machine& machine) {
  return machine.counters().instructions + machine.counters().exceptions_total();
}

// Runs the machine from where it is to the options' limits, in slices, so
// the progress line and the trace window are looked at between them, and
// the console's bytes reach it while the run goes on.
StopReason run_to_limits(Machine& machine, const RunOptions& options, const PortOutputs& outputs,
                         RunObservers& observers, Progress& progress, FdWriter& console) {
  constexpr std::uint64_t kSlice = 1 << 20;
  for (;;) {
    // A limit of 0, or a stop asked for before the run, stops it before the
    // first instruction.
    if (outputs.line_limit_reached() || outputs.console_limit_reached()) return StopReason::SinkStop;
    if (stop_flag().load()) return StopReason::StopRequested;
    const std::uint64_t now = machine.counters().instructions;
    if (now >= options.instructions) return StopReason::InstructionLimit;
    const std::uint64_t events = events_done(machine);
    if (events >= options.events) return StopReason::EventLimit;

    RunLimits limits;
    limits.stop = &stop_flag();
    limits.until = std::min(options.instructions, now + kSlice);
    // 0 is no budget: the fast path counts no events then.
    if (options.events != kNoLimit) limits.events = std::min<std::uint64_t>(options.events - events, kSlice);
    Observer* observer = observers.for_slice(now, limits.until);
    const StopReason reason = machine.run(limits, observer);
    console.flush();
    progress.update(outputs.message_lines());
    const bool slice_ended = (reason == StopReason::InstructionLimit && machine.counters().instructions < options.instructions) ||
                             (reason == StopReason::EventLimit && events_done(machine) < options.events);
    if (!slice_ended) return reason;
  }
}

// What the debugger session decided about the run.
struct DebuggerPart {
  bool ok = true;                 // false: no session; the error was printed
  bool run_on = true;             // the machine runs on to its limits
  std::optional<std::string> end; // the debugger ended the run, in these words
  StopReason reason = StopReason::InstructionLimit;
};

// The debugger drives the machine first; after a detach the run goes on to
// its limits without it.
DebuggerPart debug_first(Machine& machine, const RunOptions& options, PortOutputs& outputs, Observer* observer) {
  DebuggerPart part;
  if (options.gdb.empty() || outputs.line_limit_reached() || outputs.console_limit_reached()) return part;
  const GdbOutcome outcome = run_gdb_session(
      machine, GdbOptions{options.gdb, &outputs, RunLimits{options.instructions, &stop_flag()}, observer}, std::cerr);
  part.ok = outcome.ok;
  part.run_on = outcome.end == SessionEnd::Detached;
  part.reason = outcome.reason;
  if (outcome.end == SessionEnd::Killed) part.end = "killed by the debugger";
  if (outcome.end == SessionEnd::Disconnected) part.end = "the debugger disconnected";
  return part;
}

// The stop report's words for why the run stopped, and the exit status.
struct StopReport {
  std::string why;
  std::string detail;  // after the counts: the output and the system's reason
  bool outside = false;  // a signal or the time limit: the lines done are told too
  int status = 0;
  bool quiet_end = false;  // the reader of stdout went away: end without a word
};

StopReport describe_stop(StopReason reason, const RunOptions& options, const PortOutputs& outputs,
                         const DebuggerPart& debugger, const RunFiles& files) {
  StopReport report;
  const std::string name(stop_reason_name(reason));
  switch (reason) {
    case StopReason::InstructionLimit:
      // The count that follows is the limit itself.
      report.why = name;
      break;
    case StopReason::EventLimit:
      report.why = name + " (" + count_text(options.events, "event", "events") + ")";
      break;
    case StopReason::SinkStop:
      report.why = outputs.line_limit_reached()
                       ? "line limit (" + count_text(options.lines, "line", "lines") + ")"
                       : "console limit (" + count_text(options.console_bytes, "byte", "bytes") + ")";
      break;
    case StopReason::StopRequested:
      switch (outside_stop()) {
        case OutsideStop::Time: report.why = "time limit"; break;
        case OutsideStop::Terminate: report.why = "terminated"; break;
        case OutsideStop::Interrupt:
        case OutsideStop::None: report.why = "interrupted"; break;
      }
      report.outside = true;
      report.status = outside_stop() == OutsideStop::None ? 128 + SIGINT : outside_stop_status(outside_stop());
      break;
    case StopReason::Breakpoint:
    case StopReason::Watchpoint: report.why = name; break;
    // The hazard's line is printed already; a hazard is a failed check.
    case StopReason::Hazard:
      report.why = name;
      report.status = 1;
      break;
  }
  // The debugger ended the run as its user asked; that is no Ctrl-C.
  if (debugger.end) {
    report.why = *debugger.end;
    report.outside = false;
    report.status = 0;
  }
  // A failed write stops the run at once, and one in the last flush loses
  // bytes whatever else stopped it: either way the run failed, unless the
  // reader of stdout has simply gone, which ends the run quietly as it
  // ends any pipeline's writer.
  for (const FdWriter* writer : files.all()) {
    if (!writer->broken()) continue;
    if (writer->pipe_closed() && writer->fd() == STDOUT_FILENO) {
      report.quiet_end = true;
      report.status = 0;
      return report;
    }
    report.why = "output error";
    report.detail = writer->name() + ": " + writer->error();
    report.outside = false;
    report.status = 1;
    return report;
  }
  return report;
}

// Whether the stop report, on stderr, would otherwise go on a line that
// bytes of the run left open on the same file.
bool stop_line_needs_new_line(const RunFiles& files, const PortOutputs& outputs) {
  const bool stdout_is_stderr = same_file(STDOUT_FILENO, STDERR_FILENO);
  if (files.console_on_stderr()) return stdout_is_stderr ? outputs.any_line_open() : outputs.console_line_open();
  if (!stdout_is_stderr) return false;
  return files.console == &files.stdout_writer ? outputs.any_line_open() : outputs.message_line_open();
}

// Why the summary's engine ran, or what the interpreter took instead.
std::string engine_note(const RunOptions& options, const Machine& machine, const RunObservers& observers) {
  if (machine.engine() == Engine::Interpreter) {
    if (options.engine == "interp") return "--engine interp";
    if (options.engine.empty() && jit_available()) return "$THRICE_ENGINE";
    return jit_available() ? "this host gives no memory for translated code" : "this build has no translator";
  }
  std::vector<std::string> parts;
  if (!options.hazards.empty()) parts.push_back("the interpreter for --hazards");
  if (!options.gdb.empty()) parts.push_back("the interpreter while the debugger was attached");
  if (observers.tracer) parts.push_back("the interpreter for the traced instructions");
  std::string note;
  for (const std::string& part : parts) note += (note.empty() ? "" : "; ") + part;
  return note;
}

void write_run_stats(const RunOptions& options, const Machine& machine, const PortOutputs& outputs,
                     const RunObservers& observers, const std::string& why, double seconds, RunFiles& files,
                     StopReport& report) {
  if (!options.stats && !files.stats) return;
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
  stats.mix = machine.operation_counts();
  stats.engine = std::string(engine_name(machine.engine()));
  stats.engine_note = engine_note(options, machine, observers);
  if (options.stats) write_stats_text(stats, std::cerr);
  if (files.stats) {
    std::ostringstream json;
    write_stats_json(stats, json);
    files.stats->buffer() += json.str();
    if (!files.stats->flush() && !(files.stats->pipe_closed() && files.stats->fd() == STDOUT_FILENO)) {
      report_error(files.stats->name() + ": " + files.stats->error());
      if (report.status == 0) report.status = 1;
    }
  }
}

}  // namespace

MachineConfig machine_config(const RunOptions& options, const LoadedImage& image) {
  MachineConfig config;
  if (!options.status.empty()) {
    const std::uint64_t status = parse_number_or_throw(options.status, "--status");
    if (status > 0xFFFFFFFFu) throw UsageError("--status: '" + options.status + "' does not fit in 32 bits");
    config.reset_status = static_cast<std::uint32_t>(status);
  }
  config.tick = options.tick;
  config.load_delay = options.load_delay;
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
  // Two faults at one count: the second one's victim is the handler's first
  // instruction, so EPC points into the handler, which then returns to
  // itself for ever.
  for (std::size_t i = 0; i < config.faults.size(); ++i) {
    std::size_t same = 0;
    for (std::size_t j = 0; j < config.faults.size(); ++j) same += config.faults[j].at == config.faults[i].at ? 1 : 0;
    bool first = true;
    for (std::size_t j = 0; j < i; ++j) first = first && config.faults[j].at != config.faults[i].at;
    if (same > 1 && first) {
      report_error("note: --fault at count " + std::to_string(config.faults[i].at) + " given " + std::to_string(same) +
                   " times: each after the first strikes the handler's first instruction, which then returns to "
                   "itself for ever");
    }
  }
  for (const std::string& fault : options.faults_at) {
    const auto [kind, where] = parse_kind_at(fault, "--fault-at");
    const std::uint32_t address = parse_address(where, image, "--fault-at");
    if ((address & 3) != 0 || !Bus::is_ram(address, 4)) {
      throw UsageError("--fault-at: " + hex(address) + " is not the address of an instruction in RAM");
    }
    config.recurring_faults.push_back(RecurringFault{kind, address});
  }
  return config;
}

std::optional<RunSetup> prepare_run(const std::string& image_option, const RunOptions& options) {
  const std::string path = image_option.empty() ? default_image_path() : image_option;
  try {
    RunSetup setup;
    setup.image = load_image_argument(path);
    setup.config = machine_config(options, setup.image);
    return setup;
  } catch (const ImageError& e) {
    if (!signalled()) report_error(image_error_text(e, image_option.empty()));
  } catch (const UsageError& e) {
    report_error(e.what());
  }
  return std::nullopt;
}

void note_untaken_interrupts(const Machine& machine) {
  const bool enabled = (machine.cop0(cop0::kStatus) & cop0::kStatusIEc) != 0;
  if (machine.interrupt_pending() && !enabled && machine.counters().interrupts() == 0) {
    report_error("note: interrupt requests were made but none was taken: Status.IEc stayed 0 "
                 "(--status 1 enables interrupts from reset)");
  }
}

bool run_shows_progress(bool stderr_terminal, bool stdout_terminal) { return stderr_terminal && !stdout_terminal; }

int run_command(const RunOptions& options) {
  std::optional<RunSetup> setup = prepare_run(options.image, options);
  if (!setup) return 2;
  const LoadedImage& image = setup->image;
  const MachineConfig& config = setup->config;

  RunFiles files;
  // An output that cannot be opened is an output error, as one that
  // cannot be written is.
  if (!files.open(options)) return 1;

  Machine machine(config);
  load_into(machine, image);
  PortOutputs outputs(files.stdout_writer, *files.console, options.format,
                      PortLimits{options.lines, options.console_bytes}, machine);
  machine.set_sink(&outputs);
  outputs.set_shared_file(files.console != &files.stdout_writer && same_file(files.console->fd(), STDOUT_FILENO));
  // NO_COLOR, set to anything, asks for no terminal attributes.
  const char* no_color = std::getenv("NO_COLOR");
  outputs.set_mark_console(files.console != &files.stdout_writer && same_file(files.console->fd(), STDOUT_FILENO) &&
                           ::isatty(files.console->fd()) == 1 && (no_color == nullptr || *no_color == '\0'));
  outputs.set_hold_partial_lines(files.trace == &files.stdout_writer);
  RunObservers observers(options, files.trace, image, machine);
  if (options.stats || files.stats) machine.count_operations(true);
  // Hazard lines share stderr with the console's bytes and the progress
  // line: what is written there before is flushed, a console line left
  // open there is ended, the progress line is erased.
  Progress* shown_progress = nullptr;
  const HazardMode hazards = hazard_mode(options.hazards);
  HazardReporter hazard_reporter(hazards, image, [&](const std::string& line) {
    if (shown_progress != nullptr) shown_progress->finish();
    files.stdout_writer.flush();
    files.console->flush();
    if (files.console_on_stderr() && outputs.console_line_open()) {
      std::cerr << '\n';
      outputs.console_line_broken();
    }
    report_error(line);
  });
  if (hazards != HazardMode::Off) machine.set_hazard_sink(&hazard_reporter);

  const auto started = std::chrono::steady_clock::now();
  DebuggerPart debugger;
  StopReason reason = StopReason::InstructionLimit;
  {
    Deadline deadline(options.seconds);
    Progress progress(std::cerr, run_shows_progress(stderr_is_terminal(), stdout_is_terminal()));
    if (options.lines != kNoLimit) progress.set_total(options.lines);
    shown_progress = &progress;
    // Console bytes on the progress line's terminal erase it first; a
    // console line left open there (the dots of interrupts) is ended on
    // the terminal before the line is drawn, so the line never cuts into
    // it and the dots go on below.
    if (files.console_on_stderr()) {
      files.stderr_writer.set_before_write([&progress] { progress.finish(); });
      progress.set_before_draw([&files, &outputs] {
        files.stderr_writer.flush();
        if (!outputs.console_line_open()) return;
        files.stderr_writer.buffer() += '\n';
        files.stderr_writer.flush();
        outputs.console_line_broken();
      });
    }
    debugger = debug_first(machine, options, outputs, observers.all());
    if (!debugger.ok) return 2;
    reason = debugger.reason;
    if (debugger.run_on) reason = run_to_limits(machine, options, outputs, observers, progress, *files.console);
    files.stderr_writer.set_before_write(nullptr);
    progress.finish();
    shown_progress = nullptr;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  outputs.release_held();
  files.stdout_writer.flush();
  files.console->flush();
  if (files.trace) files.trace->flush();

  StopReport report = describe_stop(reason, options, outputs, debugger, files);
  if (report.quiet_end) return 0;
  // -q drops the report of a run that stopped as asked; an error is always
  // told.
  if (!options.quiet || !report.detail.empty()) {
    // The console's dots share stderr by default: the report starts a line.
    if (stop_line_needs_new_line(files, outputs)) std::cerr << '\n';
    std::string line = "stopped: " + report.why + " after " +
                       count_text(machine.counters().instructions, "instruction", "instructions");
    if (report.outside) line += " and " + count_text(outputs.message_lines(), "line", "lines");
    if (!report.detail.empty()) line += ": " + report.detail;
    report_error(line);
  }
  if (!options.quiet) note_untaken_interrupts(machine);
  if (const std::string summary = hazard_reporter.summary();
      !summary.empty() && (!options.quiet || hazard_reporter.count() != 0)) {
    report_error(summary);
  }
  // A hazard met under the debugger, which went on past it, still fails
  // the run in error mode.
  if (hazards == HazardMode::Error && hazard_reporter.count() != 0 && report.status == 0) report.status = 1;
  write_run_stats(options, machine, outputs, observers, report.why, seconds, files, report);
  return report.status;
}

void add_run_command(CLI::App& app, int& status) {
  auto options = std::make_shared<RunOptions>();
  auto format = std::make_shared<std::string>(std::string(kDefaultFormatName));
  auto seconds = std::make_shared<std::string>();
  auto* cmd = app.add_subcommand("run", "Load an image and run it from reset on the board");
  cmd->add_option("IMAGE", options->image, "the ELF image to run, - for stdin (default: the demo image)")->type_name("");
  one_count(cmd->add_option("--lines", options->lines, "stop after N LF bytes on the message port (the banner is line 1)")
                ->type_name("N"));
  one_count(cmd->add_option("--instructions", options->instructions,
                            "stop after N retired instructions (see also --events, which also ends a run in which "
                            "nothing retires)")
                ->type_name("N"));
  one_count(cmd->add_option("--events", options->events,
                            "stop after N events: instructions retired and exceptions taken together")
                ->type_name("N"));
  one_count(cmd->add_option("--console-bytes", options->console_bytes, "stop after N bytes on the console port")
                ->type_name("N"));
  one_value(cmd->add_option("--seconds", *seconds, "stop after S seconds of wall time (0: before the first instruction)")
                ->type_name("S"));
  one_of(cmd->add_option("--format", *format, "the message stream on stdout: text (drop 0x00, the default), raw, escaped")
             ->type_name("FORMAT"),
         {"text", "raw", "escaped"});
  one_value(cmd->add_option("--console", options->console_file,
                            "write the console stream to FILE, - for stdout (default: stderr)")
                ->type_name("FILE"));
  one_count(cmd->add_option("--tick", options->tick, "an interrupt request every N retired instructions (0: none)")->type_name("N"));
  cmd->add_option("--irq-at", options->irq_at,
                  "interrupt requests when the retired count reaches each K (a list, or the option again)")
      ->type_name("K,K,...")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--fault", options->faults, "raise exception KIND once at instruction count K (KIND@K)")
      ->type_name("KIND@K")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--fault-at", options->faults_at,
                  "raise KIND every time the instruction at ADDR (a number or symbol) is about to run (KIND@ADDR)")
      ->type_name("KIND@ADDR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  one_value(cmd->add_option("--engine", options->engine,
                            "run unobserved code on the interpreter or translated to host code: interp, jit (default: "
                            "jit where built, or $THRICE_ENGINE)")
                ->type_name("ENGINE"));
  one_value(cmd->add_option("--status", options->status, "Status at reset (default 0)")->type_name("VALUE"));
  add_board_behaviour_options(*cmd, *options);
  cmd->add_flag("--stats", options->stats, "print a short summary on stderr at the end");
  one_value(cmd->add_option("--stats-json", options->stats_json, "write the summary as JSON to FILE, - for stdout")
                ->type_name("FILE"));
  one_value(cmd->add_option("--trace", options->trace,
                            "write one line per retired instruction and exception to FILE, - for stdout")
                ->type_name("FILE"));
  one_count(cmd->add_option("--trace-from", options->trace_from, "start the trace at instruction K (the first is 1)")
                ->type_name("K"));
  one_count(cmd->add_option("--trace-count", options->trace_count, "trace at most N instructions (0: none)")
                ->type_name("N"));
  one_value(cmd->add_option("--gdb", options->gdb,
                            "wait for gdb on [HOST:]PORT before the first instruction; HOST defaults to 127.0.0.1 "
                            "(loopback only: whoever connects controls the machine); port 0 picks a free port and "
                            "prints it")
                ->type_name("[HOST:]PORT"));
  cmd->add_flag("-q,--quiet", options->quiet, "do not report why the run stopped (errors are always reported)");
  cmd->footer("Exception kinds: " + exc_names() +
              ".\n" + kBoardBehaviourFooter + "\nInterrupt requests are taken only while Status.IEc is 1. The demo image sets Status to 1 in "
              "its exception entry and nowhere else, so with the default Status 0 at reset --tick and --irq-at "
              "wait until --status 1 or a first --fault enables them."
              "\nNumbers may be decimal or hexadecimal with 0x. A limit of 0 stops before the first "
              "instruction. Exit status: 0 at a limit or when the reader of stdout goes away, 1 when an "
              "output cannot be opened or written or --hazards error meets a hazard, 2 for bad usage or a bad image, 130 after Ctrl-C, 143 "
              "after SIGTERM.");
  cmd->callback([cmd, options, format, seconds, &status] {
    options->format = *parse_stream_format(*format);
    try {
      if (cmd->count("--seconds") != 0) options->seconds = parse_seconds(*seconds, "--seconds");
    } catch (const UsageError& e) {
      report_error(e.what());
      status = 2;
      return;
    }
    if (cmd->count("--gdb") != 0 && options->gdb.empty()) {
      report_error("--gdb: an empty endpoint; give [HOST:]PORT");
      status = 2;
      return;
    }
    if (cmd->count("--trace-from") != 0 && options->trace_from == 0) {
      report_error("--trace-from: the first instruction is 1; give 1 or more");
      status = 2;
      return;
    }
    for (const char* window : {"--trace-from", "--trace-count"}) {
      if (cmd->count(window) != 0 && options->trace.empty()) {
        report_error(std::string(window) + ": only with --trace FILE");
        status = 2;
        return;
      }
    }
    status = run_command(*options);
  });
}

}  // namespace thrice
