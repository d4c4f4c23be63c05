// `thrice expect`, `thrice verify` and `thrice export`: the option parsing
// and the files; stream_tools.cpp and the tools library do the work.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "board_check.h"
#include "commands.h"
#include "hazards.h"
#include "option_checks.h"
#include "parse.h"
#include "run.h"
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

// `thrice verify --board`: runs the image from reset, configured as `run`
// would be by the same options, and checks its stream as the board
// produces it.
int verify_on_board(const std::string& image_option, const VerifyOptions& options, const RunOptions& run) {
  const std::optional<RunSetup> setup = prepare_run(image_option, run);
  if (!setup) return 2;
  Machine machine(setup->config);
  load_into(machine, setup->image);

  Verifier verifier(options.mode);
  const std::uint64_t lines = options.lines.value_or(kWholePeriodLines);
  BoardStreamCheck check(verifier, lines);
  StopReason reason;
  const HazardMode hazards = hazard_mode(run.hazards);
  {
    Progress progress(std::cerr, options.progress);
    progress.set_total(lines);
    HazardReporter hazard_reporter(hazards, setup->image, [&progress](const std::string& line) {
      progress.finish();
      report_error(line);
    });
    if (hazards != HazardMode::Off) machine.set_hazard_sink(&hazard_reporter);
    reason = run_board_check(machine, check, &stop_flag(), progress);
    progress.finish();
    machine.set_hazard_sink(nullptr);
    if (const std::string summary = hazard_reporter.summary(); !summary.empty()) report_error(summary);
  }
  if (reason == StopReason::Hazard) {
    report_error(options.input_name + ": stopped at a hazard after " +
                 std::to_string(verifier.result().lines_checked) + " matching lines");
    return 1;
  }
  if (reason == StopReason::StopRequested) {
    const VerifyResult result = verifier.result();
    report_error(options.input_name + ": " + (outside_stop() == OutsideStop::Terminate ? "terminated" : "interrupted") +
                 " after " + std::to_string(result.lines_checked) + " matching lines");
    return outside_stop_status(outside_stop()) == 0 ? 128 + SIGINT : outside_stop_status(outside_stop());
  }
  VerifyOptions board = options;
  board.lines = lines;
  return report_verify(verifier, board, std::cout, std::cerr);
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
    // would be drawn over it.
    options.progress = stderr_is_terminal() && !stdout_is_terminal();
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
  cmd->add_option("CAPTURE", *capture, "the captured stream, a file or - for stdin")->type_name("");
  one_of(cmd->add_option("--format", *format,
                         "text (0x00 bytes ignored, the default for a capture) or raw (0x00 framing checked, the "
                         "default with --board)")
             ->type_name("FORMAT"),
         {"raw", "text"});
  one_count(cmd->add_option("--lines", *lines,
                            "require N whole lines (the banner is line 1); with --board, run that far (default: the "
                            "whole period, 1073741826 lines)")
                ->type_name("N"));
  cmd->add_flag("--board", *board, "run the image on the board from reset and check its stream as it is produced");
  one_value(cmd->add_option("--image", *image, "with --board: the ELF image (default: the demo image)")
                ->type_name("IMAGE"));
  one_count(cmd->add_option("--tick", run->tick, "with --board: an interrupt request every N retired instructions")
                ->type_name("N"));
  one_value(cmd->add_option("--status", run->status, "with --board: Status at reset (default 0)")->type_name("VALUE"));
  one_value(cmd->add_option("--engine", run->engine, "with --board: interp or jit, as for run")->type_name("ENGINE"));
  add_board_behaviour_options(*cmd, *run, "with --board: ");
  cmd->footer(
      "A capture passes when it is a prefix of the expected stream that holds at least one whole number "
      "line (or the --lines asked for). Exit status: 0 pass, 1 a difference, too short or (with --hazards "
      "error) a hazard, 2 bad usage, "
      "a bad image, a capture that cannot be read or nothing to check, 130 after Ctrl-C, 143 after SIGTERM.");
  cmd->callback([cmd, capture, format, lines, board, image, run, &status] {
    VerifyOptions options;
    if (cmd->count("--lines") != 0) options.lines = *lines;
    if (*board) {
      if (!capture->empty()) {
        report_error("verify: --board checks the board's own stream; give no CAPTURE with it");
        status = 2;
        return;
      }
      options.mode = format->empty() ? VerifyMode::kRaw : *parse_verify_mode(*format);
      options.input_name = "board";
      options.on_board = true;
      options.progress = stderr_is_terminal();
      status = verify_on_board(*image, options, *run);
      return;
    }
    for (const char* board_only : {"--image", "--tick", "--status", "--engine", "--load-delay", "--hazards"}) {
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
    options.mode = *parse_verify_mode(format->empty() ? kDefaultFormatName : *format);
    options.input_name = *capture;
    options.progress = stderr_is_terminal();
    options.stop = &stop_flag();
    int fd = STDIN_FILENO;
    if (*capture != "-") {
      fd = ::open(capture->c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        // A signal that broke off the opening is told as the stop it asked for.
        if (!signalled()) report_error(*capture + ": cannot open: " + std::strerror(errno));
        status = 2;
        return;
      }
      struct stat info{};
      if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        report_error(*capture + ": is a directory, not a capture");
        status = 2;
        return;
      }
    }
    {
      FdStreamBuf buffer(fd);
      std::istream in(&buffer);
      status = verify_command(options, in, std::cout, std::cerr);
    }
    if (fd != STDIN_FILENO) ::close(fd);
  });
}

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
    if (cmd->count("--width") != 0 && *width == 0) {
      report_error("--width: 0 bits is no width; give 8, 16 or 32");
      status = 2;
      return;
    }
    try {
      const LoadedImage loaded = load_image_argument(path);
      const std::uint64_t bytes = cmd->count("--size") != 0 ? *size : loaded.end();
      if (bytes < loaded.end()) {
        report_error("--size: " + std::to_string(bytes) + " bytes would cut the image, which ends at byte " +
                     std::to_string(loaded.end()));
        status = 2;
        return;
      }
      if (bytes > board::kRamEnd) {
        report_error("--size: " + std::to_string(bytes) + " bytes goes past the board's RAM, which holds " +
                     std::to_string(board::kRamEnd));
        status = 2;
        return;
      }
      // An entry holds whole bytes: a size it cannot divide would be padded
      // past what was asked for.
      const unsigned entry_bits = options.width != 0 ? options.width : default_export_width(options.format);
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
        fd = ::open(output->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
          report_error(*output + ": cannot open: " + std::strerror(errno));
          status = 1;
          return;
        }
      }
      {
        FdStreamBuf buffer(fd);
        std::ostream out(&buffer);
        status = export_command(options, memory, out, std::cerr);
      }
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
