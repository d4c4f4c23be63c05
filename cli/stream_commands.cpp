// `thrice expect`, `thrice verify` and `thrice export`: the option parsing;
// the work is done by the tools library.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "parse.h"
#include "thrice/export.h"
#include "thrice/expect.h"
#include "thrice/loader.h"
#include "thrice/verify.h"

namespace thrice {

void add_expect_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("expect", "Write the exact message stream the demo image produces");
  auto lines = std::make_shared<std::uint64_t>(0);
  auto format = std::make_shared<std::string>("text");
  cmd->add_option("--lines", *lines, "stop after N lines (the banner is line 1); default: without end")
      ->type_name("N")
      ->transform(CLI::Validator(to_decimal_count, ""));
  cmd->add_option("--format", *format, "text (drop 0x00), raw, escaped")
      ->check(CLI::IsMember({"text", "raw", "escaped"}));
  cmd->callback([cmd, lines, format, &status] {
    ExpectOptions options;
    if (cmd->count("--lines") != 0) options.lines = *lines;
    options.format = *parse_stream_format(*format);
    std::ios::sync_with_stdio(false);
    status = expect_command(options, std::cout, std::cerr);
  });
}

void add_verify_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("verify", "Check a captured message stream against the expected stream");
  auto capture = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>("raw");
  cmd->add_option("CAPTURE", *capture, "the captured stream, a file or - for stdin")->required();
  cmd->add_option("--format", *format, "raw (0x00 framing checked) or text (0x00 bytes ignored)")
      ->check(CLI::IsMember({"raw", "text"}));
  cmd->callback([capture, format, &status] {
    VerifyOptions options;
    options.mode = *parse_verify_mode(*format);
    options.input_name = *capture;
    if (*capture == "-") {
      status = verify_command(options, std::cin, std::cout, std::cerr);
      return;
    }
    std::ifstream in(*capture, std::ios::binary);
    if (!in) {
      report_error(*capture + ": cannot open: " + std::strerror(errno));
      status = 2;
      return;
    }
    status = verify_command(options, in, std::cout, std::cerr);
  });
}

void add_export_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("export", "Write the loaded memory image for block RAM initialisation");
  auto image = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  auto width = std::make_shared<unsigned>(0);
  auto size = std::make_shared<std::uint64_t>(0);
  cmd->add_option("IMAGE", *image, "the ELF image (default: the demo image)");
  cmd->add_option("--format", *format, "bin, vmem, coe, mif or ihex")
      ->required()
      ->check(CLI::IsMember({"bin", "vmem", "coe", "mif", "ihex"}));
  cmd->add_option("-o,--output", *output, "the file to write, or - for stdout")->required();
  const CLI::Validator count(to_decimal_count, "");
  cmd->add_option("--width", *width, "bits per entry: 8, 16 or 32 (vmem, coe, mif)")->type_name("BITS")->transform(count);
  cmd->add_option("--size", *size, "bytes from address 0 (default: to the end of the last segment)")
      ->type_name("BYTES")
      ->transform(count);
  cmd->callback([cmd, image, format, output, width, size, &status] {
    const std::string path = image->empty() ? default_image_path() : *image;
    ExportOptions options;
    options.format = *parse_export_format(*format);
    options.width = *width;
    options.output_name = *output;
    try {
      const LoadedImage loaded = load_image_file(path);
      const std::uint64_t bytes = cmd->count("--size") != 0 ? *size : loaded.end();
      // Block RAMs this image fits in are small; a cap keeps a typo from
      // asking for gigabytes.
      constexpr std::uint64_t kMaxExport = 16u << 20;
      if (bytes > kMaxExport) {
        report_error("--size: " + std::to_string(bytes) + " bytes is more than the 16 MiB that export writes");
        status = 2;
        return;
      }
      const std::vector<std::uint8_t> memory = loaded.memory(static_cast<std::uint32_t>(bytes));
      if (*output == "-") {
        status = export_command(options, memory, std::cout, std::cerr);
        return;
      }
      // Checked before the file is opened, so a refusal leaves no file.
      if (const std::string why = export_problem(options, memory); !why.empty()) {
        report_error("export: " + why);
        status = 2;
        return;
      }
      std::ofstream out(*output, std::ios::binary | std::ios::trunc);
      if (!out) {
        report_error(*output + ": cannot open: " + std::strerror(errno));
        status = 2;
        return;
      }
      status = export_command(options, memory, out, std::cerr);
    } catch (const ImageError& e) {
      report_error(e.what());
      status = 2;
    }
  });
}

}  // namespace thrice
