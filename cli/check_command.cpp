// `thrice check`: the image checker on the command line, with findings of
// one kind shown a few times and the rest counted.
#include <CLI/CLI.hpp>

#include <cctype>
#include <iostream>
#include <map>

#include "commands.h"
#include "signals.h"
#include "thrice/image_rules.h"
#include "thrice/loader.h"

namespace thrice {

namespace {

// Findings of one kind, told apart only by their numbers ("segment 7 at
// 0x... covers MSG_PORT"), are shown this many times; the rest are counted.
constexpr std::size_t kShownPerKind = 5;

// A finding with every run of digits (decimal or hexadecimal) as '#'.
std::string kind_of(const std::string& finding) {
  std::string kind;
  bool in_number = false;
  for (std::size_t i = 0; i < finding.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(finding[i]);
    const bool starts = std::isdigit(c) != 0;
    const bool continues = in_number && (std::isxdigit(c) != 0 || c == 'x');
    if (starts || continues) {
      if (!in_number) kind += '#';
      in_number = true;
      continue;
    }
    in_number = false;
    kind += finding[i];
  }
  return kind;
}

}  // namespace

std::vector<std::string> cap_repeated_findings(const std::vector<std::string>& findings) {
  std::map<std::string, std::size_t> total;
  for (const std::string& finding : findings) ++total[kind_of(finding)];
  std::map<std::string, std::size_t> seen;
  std::vector<std::string> shown;
  for (const std::string& finding : findings) {
    const std::string kind = kind_of(finding);
    const std::size_t n = ++seen[kind];
    if (n > kShownPerKind) continue;
    shown.push_back(finding);
    if (n == kShownPerKind && total[kind] > kShownPerKind) {
      shown.push_back("... and " + std::to_string(total[kind] - kShownPerKind) + " more like it");
    }
  }
  return shown;
}

void add_check_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("check", "Check an image against the board's memory map and the image layout");
  auto image = std::make_shared<std::string>();
  cmd->add_option("IMAGE", *image, "the ELF image (default: the demo image)")->type_name("");
  cmd->footer("Exit status: 0 when the image keeps every rule, 1 when it breaks one (each is one line on "
              "stderr) or stdout cannot be written, 2 when the file cannot be read as ELF32, 130 after Ctrl-C, "
              "143 after SIGTERM.");
  cmd->callback([image, &status] {
    const std::string path = image->empty() ? default_image_path() : *image;
    try {
      // Every rule the file breaks is one line, the board's own included.
      const InspectedImage inspected = inspect_image_file(path);
      std::vector<std::string> failures = inspected.board_faults;
      for (std::string& failure : broken_image_rules(inspected.image)) failures.push_back(std::move(failure));
      for (const std::string& failure : cap_repeated_findings(failures)) report_error(path + ": " + failure);
      if (failures.empty()) std::cout << path << ": ok\n";
      status = failures.empty() ? 0 : 1;
    } catch (const ImageError& e) {
      // A signal that broke off the reading is told as the stop it asked for.
      if (!signalled()) report_error(image_error_text(e, image->empty()));
      status = 2;
    }
  });
}

}  // namespace thrice
