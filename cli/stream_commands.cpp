// `thrice expect`, `thrice verify` and `thrice export`: the option parsing
// and the files; stream_tools.cpp and the tools library do the work.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

#include "board_verify.h"
#include "commands.h"
#include "hazards.h"
#include "option_checks.h"
#include "parse.h"
#include "run.h"
#include "serial.h"
#include "signals.h"
#include "stream_tools.h"
#include "terminal.h"
#include "thrice/board.h"
#include "thrice/loader.h"

namespace thrice {

namespace {

// The board's stream, checked on the board: banner and 2^30 + 1 number
// lines, the whole period of 3^n modulo 2^32 and the first line again.
constexpr std::uint64_t kWholePeriodLines = (std::uint64_t{1} << 30) + 2;

// An idle limit in whole milliseconds, at least 1.
std::chrono::milliseconds idle_limit(const std::string& text) {
  const double seconds = parse_seconds(text, "--idle");
  if (seconds <= 0) throw UsageError("--idle: '" + text + "' leaves no time to wait; give more than 0 seconds");
  constexpr double kLongest = 1e9;
  return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(seconds, kLongest) * 1000.0 + 0.5)));
}

// What stopped a board check short of its lines, in a report's words.
std::string board_stop_words(StopReason reason, const BoardStreamVerify& check, const RunOptions& run,
                             const BoardVerifyLimits& limits, const Machine& machine) {
  const std::string after = " after " + std::to_string(machine.counters().instructions) + " instructions";
  if (check.stalled()) {
    return "no new line for " + std::to_string(limits.line_events) + " events (--line-events)" + after;
  }
  switch (reason) {
    case StopReason::InstructionLimit:
      return "stopped at the instruction limit (" + std::to_string(run.instructions) + ")";
    case StopReason::EventLimit: return "stopped at the event limit (" + std::to_string(run.events) + ")" + after;
    case StopReason::StopRequested: return "stopped at the time limit" + after;
    default: return "stopped at the console limit (" + std::to_string(run.console_bytes) + " bytes)" + after;
  }
}

// `thrice verify --board`: runs the image from reset, configured as `run`
// would be by the same options, and checks its stream as the board
// produces it, until the lines asked for, a difference, a limit of `run`,
// or a stream that stalls.
int verify_on_board(const std::string& image_option, const VerifyOptions& options, const RunOptions& run,
                    std::uint64_t line_events, unsigned jobs) {
  const std::optional<RunSetup> setup = prepare_run(image_option, run);
  if (!setup) return 2;
  Machine machine(setup->config);
  load_into(machine, setup->image);

  Verifier verifier(options.mode);
  const bool limited =
      run.instructions != kNoLimit || run.events != kNoLimit || run.console_bytes != kNoLimit || run.seconds;
  // Without --lines a limit of `run` says how far to check; without either,
  // the whole period.
  const std::uint64_t lines = options.lines.value_or(limited ? kNoLimit : kWholePeriodLines);
  BoardStreamVerify check(verifier, lines, jobs);
  BoardVerifyLimits limits;
  limits.instructions = run.instructions;
  limits.events = run.events;
  limits.console_bytes = run.console_bytes;
  limits.line_events = line_events;
  StopReason reason;
  const HazardMode hazards = hazard_mode(run.hazards);
  {
    Deadline deadline(run.seconds);
    Progress progress(std::cerr, options.progress);
    if (lines != kNoLimit) progress.set_total(lines);
    HazardReporter hazard_reporter(hazards, setup->image, [&progress](const std::string& line) {
      progress.finish();
      report_error(line);
    });
    if (hazards != HazardMode::Off) machine.set_hazard_sink(&hazard_reporter);
    reason = run_board_verify(machine, check, &stop_flag(), progress, limits);
    progress.finish();
    machine.set_hazard_sink(nullptr);
    if (const std::string summary = hazard_reporter.summary(); !summary.empty()) report_error(summary);
  }
  if (reason == StopReason::Hazard) {
    report_error(options.input_name + ": stopped at a hazard after " +
                 std::to_string(verifier.result().lines_checked) + " matching lines");
    return 1;
  }
  if (reason == StopReason::StopRequested && outside_stop() != OutsideStop::Time) {
    const VerifyResult result = verifier.result();
    report_error(options.input_name + ": " + (outside_stop() == OutsideStop::Terminate ? "terminated" : "interrupted") +
                 " after " + std::to_string(result.lines_checked) + " matching lines");
    return outside_stop_status(outside_stop()) == 0 ? 128 + SIGINT : outside_stop_status(outside_stop());
  }
  VerifyOptions board = options;
  if (lines != kNoLimit) board.lines = lines;
  const bool short_of_lines = !check.line_limit_reached() && !check.differs();
  int status = 0;
  if (short_of_lines && (check.stalled() || board.lines)) {
    // The stream stopped before the lines asked for: how far it matched,
    // and why the board stopped.
    std::string report = "thrice: " + options.input_name + ": " + (check.stalled() ? "stalled" : "too short") + ": " +
                         describe_progress(verifier.result());
    if (options.lines) report += ", of the " + std::to_string(*options.lines) + " lines asked for";
    std::cerr << report << "\n  " << board_stop_words(reason, check, run, limits, machine) << "\n" << std::flush;
    status = 1;
  } else {
    status = report_verify(verifier, board, std::cout, std::cerr);
  }
  note_untaken_interrupts(machine);
  return status;
}

}  // namespace

void add_expect_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("expect", "Write the exact message stream the demo image produces");
  auto lines = std::make_shared<std::uint64_t>(0);
  auto format = std::make_shared<std::string>(std::string(kDefaultFormatName));
  one_count(cmd->add_option("--lines", *lines, "stop after N lines (the banner is line 1); default: without end")
                ->type_name("N"));
  one_of(cmd->add_option("--format", *format, "text (drop 0x00, the default), raw, escaped")->type_name("FORMAT"),
         {"text", "raw", "escaped"});
  cmd->footer("Exit status: 0 when the lines are written or the reader of stdout goes away, 1 when stdout "
              "cannot be written, 2 for bad usage, 130 after Ctrl-C, 143 after SIGTERM.");
  cmd->callback([cmd, lines, format, &status] {
    ExpectOptions options;
    if (cmd->count("--lines") != 0) options.lines = *lines;
    options.format = *parse_stream_format(*format);
    // Not when the stream itself goes to the terminal: the progress line
    // would be drawn over it. Nor into a pipe: the command that reads it
    // (verify) draws its own on the same terminal, and two lines drawn
    // there would overwrite each other.
    options.progress = stderr_is_terminal() && !stdout_is_terminal() && !stdout_is_pipe();
    options.stop = &stop_flag();
    FdStreamBuf buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    status = expect_command(options, out, std::cerr);
  });
}

void add_verify_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand(
      "verify", "Check a captured message stream, or the board's own as it runs (--board), against the expected stream");
  auto capture = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  auto lines = std::make_shared<std::uint64_t>(0);
  auto board = std::make_shared<bool>(false);
  auto image = std::make_shared<std::string>();
  auto run = std::make_shared<RunOptions>();
  auto idle = std::make_shared<std::string>();
  auto baud = std::make_shared<unsigned>(0);
  auto seconds = std::make_shared<std::string>();
  auto line_events = std::make_shared<std::uint64_t>(kDefaultLineEvents);
  auto jobs = std::make_shared<unsigned>(available_cores());
  cmd->add_option("CAPTURE", *capture, "the captured stream: a file, a serial device, or - for stdin")->type_name("");
  one_of(cmd->add_option("--format", *format,
                         "text (0x00 bytes ignored, the default for a capture) or raw (0x00 framing checked, the "
                         "default with --board)")
             ->type_name("FORMAT"),
         {"raw", "text"});
  one_count(cmd->add_option("--lines", *lines,
                            "check N whole lines (the banner is line 1) and stop there; with --board, run that far "
                            "(default: the whole period, 1073741826 lines, or as far as a limit below)")
                ->type_name("N"));
  one_value(cmd->add_option("--idle", *idle, "fail when no byte of the capture arrives for S seconds")->type_name("S"));
  one_count(cmd->add_option("--baud", *baud,
                            "a serial device's speed in bits per second (default " + std::to_string(kDefaultBaud) +
                                "); the line is set to raw 8N1 for the check and put back after it")
                ->type_name("RATE"));
  auto sync = std::make_shared<bool>(false);
  cmd->add_flag("--sync", *sync, "skip the capture's bytes before the first banner (power-up garbage), and say how many");
  cmd->add_flag("--board", *board, "run the image on the board from reset and check its stream as it is produced");
  one_value(cmd->add_option("--image", *image, "with --board: the ELF image (default: the demo image)")
                ->type_name("IMAGE"));
  one_count(cmd->add_option("--tick", run->tick,
                            "with --board: an interrupt request every N retired instructions (0: none)")
                ->type_name("N"));
  one_value(cmd->add_option("--status", run->status, "with --board: Status at reset (default 0)")->type_name("VALUE"));
  one_value(cmd->add_option("--engine", run->engine, "with --board: interp or jit, as for run")->type_name("ENGINE"));
  cmd->add_option("--irq-at", run->irq_at, "with --board: interrupt requests when the retired count reaches each K")
      ->type_name("K,K,...")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--fault", run->faults, "with --board: raise exception KIND once at instruction count K (KIND@K)")
      ->type_name("KIND@K")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--fault-at", run->faults_at,
                  "with --board: raise KIND every time the instruction at ADDR is about to run (KIND@ADDR)")
      ->type_name("KIND@ADDR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  one_count(cmd->add_option("--instructions", run->instructions, "with --board: stop after N retired instructions")
                ->type_name("N"));
  one_count(cmd->add_option("--events", run->events,
                            "with --board: stop after N events (instructions retired and exceptions taken)")
                ->type_name("N"));
  one_count(cmd->add_option("--console-bytes", run->console_bytes, "with --board: stop after N console bytes")
                ->type_name("N"));
  one_value(cmd->add_option("--seconds", *seconds, "with --board: stop after S seconds of wall time")->type_name("S"));
  one_count(cmd->add_option("--line-events", *line_events,
                            "with --board: fail as stalled after N events with no new line (default " +
                                std::to_string(kDefaultLineEvents) + ")")
                ->type_name("N"));
  one_count(cmd->add_option("--jobs", *jobs,
                            "with --board: check the board's stream on N threads of their own while the board runs "
                            "on its own (default: the cores available, here " + std::to_string(*jobs) + ")")
                ->type_name("N"));
  add_board_behaviour_options(*cmd, *run, "with --board: ");
  cmd->footer(
      "A capture passes when it is a prefix of the expected stream that holds at least one whole number "
      "line (or the --lines asked for). It is checked as its bytes arrive: a difference is reported at once, "
      "and the check ends at the lines asked for. With --board and a limit (--instructions, --events, "
      "--console-bytes, --seconds) but no --lines, the board is checked as far as the limit; a stream that "
      "stops short of --lines, or stalls, fails. Exit status: 0 pass, 1 a difference, too short, stalled, "
      "idle or (with --hazards error) a hazard, 2 bad usage, a bad image, a capture that cannot be read or nothing to check, 130 after Ctrl-C, "
      "143 after SIGTERM.");
  cmd->callback([cmd, capture, format, lines, board, image, run, idle, baud, seconds, line_events, jobs, sync,
                 &status] {
    VerifyOptions options;
    if (cmd->count("--lines") != 0) {
      if (*lines == 0) {
        report_error("--lines: 0 lines is nothing to check; give 1 or more");
        status = 2;
        return;
      }
      options.lines = *lines;
    }
    if (*board) {
      if (!capture->empty()) {
        report_error("verify: --board checks the board's own stream; give no CAPTURE with it");
        status = 2;
        return;
      }
      for (const char* capture_only : {"--idle", "--baud", "--sync"}) {
        if (cmd->count(capture_only) != 0) {
          report_error(std::string(capture_only) + ": only for a CAPTURE, not with --board");
          status = 2;
          return;
        }
      }
      if (*line_events == 0) {
        report_error("--line-events: 0 leaves no event for a line; give 1 or more");
        status = 2;
        return;
      }
      if (*jobs == 0) {
        report_error("--jobs: 0 threads check nothing; give 1 or more");
        status = 2;
        return;
      }
      try {
        if (cmd->count("--seconds") != 0) run->seconds = parse_seconds(*seconds, "--seconds");
      } catch (const UsageError& e) {
        report_error(e.what());
        status = 2;
        return;
      }
      options.mode = format->empty() ? VerifyMode::kRaw : *parse_verify_mode(*format);
      options.input_name = "board";
      options.on_board = true;
      options.progress = stderr_is_terminal();
      status = verify_on_board(*image, options, *run, *line_events, *jobs);
      return;
    }
    for (const char* board_only : {"--image", "--tick", "--status", "--engine", "--irq-at", "--fault", "--fault-at",
                                   "--instructions", "--events",
                                   "--console-bytes", "--seconds", "--line-events", "--jobs", "--load-delay",
                                   "--hazards"}) {
      if (cmd->count(board_only) != 0) {
        report_error(std::string(board_only) + ": only with --board");
        status = 2;
        return;
      }
    }
    if (capture->empty()) {
      report_error("verify: give a CAPTURE file (- for stdin), or --board");
      status = 2;
      return;
    }
    try {
      if (cmd->count("--idle") != 0) options.idle = idle_limit(*idle);
    } catch (const UsageError& e) {
      report_error(e.what());
      status = 2;
      return;
    }
    options.mode = *parse_verify_mode(format->empty() ? kDefaultFormatName : *format);
    options.sync = *sync;
    options.input_name = *capture;
    options.progress = stderr_is_terminal();
    options.stop = &stop_flag();
    std::string error;
    const auto source =
        CaptureSource::open(*capture, cmd->count("--baud") != 0 ? std::optional<unsigned>(*baud) : std::nullopt, error);
    if (!source) {
      if (!error.empty()) report_error(error);
      status = 2;
      return;
    }
    FdCaptureInput in(source->fd());
    status = verify_command(options, in, std::cout, std::cerr);
  });
}

// `thrice capture`: the bytes of a serial device, a file or stdin copied
// to a file exactly as they arrive, until a limit.
void add_capture_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("capture", "Save what a serial device (or stdin) sends, byte for byte, to a file");
  auto device = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  auto baud = std::make_shared<unsigned>(0);
  auto lines = std::make_shared<std::uint64_t>(0);
  auto bytes = std::make_shared<std::uint64_t>(0);
  auto idle = std::make_shared<std::string>();
  cmd->add_option("DEVICE", *device, "a serial device such as /dev/ttyUSB0, a file, or - for stdin")
      ->type_name("")
      ->required();
  one_value(cmd->add_option("-o,--output", *output, "the file to write, or - for stdout")->type_name("FILE")->required());
  one_count(cmd->add_option("--baud", *baud,
                            "the device's speed in bits per second (default " + std::to_string(kDefaultBaud) +
                                "); the line is set to raw 8N1 for the capture and put back after it")
                ->type_name("RATE"));
  one_count(cmd->add_option("--lines", *lines, "stop after N LF bytes (the banner is line 1)")->type_name("N"));
  one_count(cmd->add_option("--bytes", *bytes, "stop after N bytes")->type_name("N"));
  one_value(cmd->add_option("--idle", *idle, "stop when no byte arrives for S seconds")->type_name("S"));
  cmd->footer("The capture holds the bytes as they came, 0x00 and CR included; check it with `thrice verify "
              "FILE`. Standard rates: " +
              baud_rates() +
              ". Exit status: 0 at a limit or at the end of the input, 1 when the output cannot be opened or "
              "written, 2 for bad usage or an input that cannot be opened or read, 130 after Ctrl-C, 143 after "
              "SIGTERM; every byte read is in the file then.");
  cmd->callback([cmd, device, output, baud, lines, bytes, idle, &status] {
    CaptureOptions options;
    if (cmd->count("--lines") != 0) options.lines = *lines;
    if (cmd->count("--bytes") != 0) options.bytes = *bytes;
    try {
      if (cmd->count("--idle") != 0) options.idle = idle_limit(*idle);
    } catch (const UsageError& e) {
      report_error(e.what());
      status = 2;
      return;
    }
    options.input_name = *device == "-" ? "stdin" : *device;
    options.output_name = *output == "-" ? "stdout" : *output;
    options.stop = &stop_flag();
    std::string error;
    const auto source =
        CaptureSource::open(*device, cmd->count("--baud") != 0 ? std::optional<unsigned>(*baud) : std::nullopt, error);
    if (!source) {
      if (!error.empty()) report_error(error);
      status = 2;
      return;
    }
    std::unique_ptr<FdWriter> file;
    FdWriter stdout_writer(STDOUT_FILENO, "stdout");
    FdWriter* out = &stdout_writer;
    if (*output != "-") {
      file = FdWriter::open(*output, error);
      if (!file) {
        report_error(*output + ": " + error);
        status = 1;
        return;
      }
      out = file.get();
    }
    FdCaptureInput in(source->fd());
    status = capture_command(options, in, *out, std::cerr);
  });
}

// The callback does all its refusing before it opens the output: the image is loaded, the size
// held against the image and the RAM, then against the entry width, then export_problem is asked.
// A refused command therefore leaves an existing output file as it was.
void add_export_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("export", "Write the loaded memory image for block RAM initialisation");
  auto image = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  auto width = std::make_shared<unsigned>(0);
  auto size = std::make_shared<std::uint64_t>(0);
  cmd->add_option("IMAGE", *image, "the ELF image, - for stdin (default: the demo image)")->type_name("");
  one_of(cmd->add_option("--format", *format, "bin, vmem, coe, mif or ihex")->type_name("FORMAT")->required(),
         {"bin", "vmem", "coe", "mif", "ihex"});
  one_value(cmd->add_option("-o,--output", *output, "the file to write, or - for stdout")->type_name("FILE")->required());
  one_count(cmd->add_option("--width", *width, "bits per entry: 8, 16 or 32 (vmem, coe, mif; bin and ihex write bytes)")
                ->type_name("BITS"));
  one_count(cmd->add_option("--size", *size,
                            "bytes from address 0, at least to the end of the last segment and at most the RAM's " +
                                std::to_string(board::kRamEnd) + " (default: to the end of the last segment)")
                ->type_name("BYTES"));
  cmd->footer("Exit status: 0 written (or the reader of stdout went away), 1 when the output cannot be "
              "opened or written, 2 for bad usage or a bad image, 130 after Ctrl-C, 143 after SIGTERM.");
  cmd->callback([cmd, image, format, output, width, size, &status] {
    const std::string path = image->empty() ? default_image_path() : *image;
    ExportOptions options;
    options.format = *parse_export_format(*format);
    options.width = *width;
    options.output_name = *output == "-" ? "stdout" : *output;
    // A width of 0 stands for the format's default further down, so a 0 the user typed has to be
    // refused here, while count() can still tell the two apart.
    if (cmd->count("--width") != 0 && *width == 0) {
      report_error("--width: 0 bits is no width; give 8, 16 or 32");
      status = 2;
      return;
    }
    try {
      const LoadedImage loaded = load_image_argument(path);
      // Without --size the export ends where the last segment does, which meets the lower bound
      // below by definition.
      const std::uint64_t bytes = cmd->count("--size") != 0 ? *size : loaded.end();
      if (bytes < loaded.end()) {
        report_error("--size: " + std::to_string(bytes) + " bytes would cut the image, which ends at byte " +
                     std::to_string(loaded.end()));
        status = 2;
        return;
      }
      // The narrowing to 32 bits in the call of loaded.memory relies on this bound.
      if (bytes > board::kRamEnd) {
        report_error("--size: " + std::to_string(bytes) + " bytes goes past the board's RAM, which holds " +
                     std::to_string(board::kRamEnd));
        status = 2;
        return;
      }
      // An entry holds whole bytes: a size it cannot divide would be padded
      // past what was asked for.
      const unsigned entry_bits = options.width != 0 ? options.width : default_export_width(options.format);
      // At 32 bits an entry is 4 bytes: --size 1022 leaves 2 over and is refused, 1024 goes on.
      // The width is checked before the division, since one under 8 bits would make the divisor 0;
      // a width refused there skips this test and is left to export_problem.
      if (cmd->count("--size") != 0 && check_export_width(options.format, options.width).empty() &&
          bytes % (entry_bits / 8) != 0) {
        report_error("--size: " + std::to_string(bytes) + " bytes is not a whole number of " +
                     std::to_string(entry_bits) + "-bit entries; give a multiple of " +
                     std::to_string(entry_bits / 8));
        status = 2;
        return;
      }
      const std::vector<std::uint8_t> memory = loaded.memory(static_cast<std::uint32_t>(bytes));
      // Checked before the file is opened, so a refusal leaves no file.
      if (const std::string why = export_problem(options, memory); !why.empty()) {
        report_error("export: " + why);
        status = 2;
        return;
      }
      int fd = STDOUT_FILENO;
      if (*output != "-") {
        // O_TRUNC empties an existing file at once, which is why this comes after the checks. The
        // mode 0644 is for a new file and is cut down by the umask.
        fd = ::open(output->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
          report_error(*output + ": cannot open: " + std::strerror(errno));
          // An output that cannot be opened is 1, like a failed write; 2 is kept for bad usage and
          // bad images.
          status = 1;
          return;
        }
      }
      {
        FdStreamBuf buffer(fd);
        std::ostream out(&buffer);
        status = export_command(options, memory, out, std::cerr);
      }
      // Some file systems report a failed write only at close, so its result counts. A status that
      // is already set is kept, so one failure is not reported twice.
      if (fd != STDOUT_FILENO && ::close(fd) != 0 && status == 0) {
        report_error(*output + ": " + std::strerror(errno));
        status = 1;
      }
    } catch (const ImageError& e) {
      // A signal that broke off the reading is told as the stop it asked for.
      if (!signalled()) report_error(image_error_text(e, image->empty()));
      status = 2;
    }
  });
}

}  // namespace thrice
