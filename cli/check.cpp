#include <CLI/CLI.hpp>

#include "commands.h"
#include "thrice/check.h"
#include "thrice/loader.h"

namespace thrice {

void add_check_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("check", "Check an image against the board's memory map and the image layout");
  auto image = std::make_shared<std::string>();
  cmd->add_option("IMAGE", *image, "the ELF image (default: the demo image)");
  cmd->callback([image, &status] {
    const std::string path = image->empty() ? default_image_path() : *image;
    try {
      // Every rule the file breaks is one line, the board's own included.
      const InspectedImage inspected = inspect_image_file(path);
      std::vector<std::string> failures = inspected.board_faults;
      for (std::string& failure : check_image(inspected.image)) failures.push_back(std::move(failure));
      for (const std::string& failure : failures) report_error(path + ": " + failure);
      if (failures.empty()) std::cout << path << ": ok\n";
      status = failures.empty() ? 0 : 1;
    } catch (const ImageError& e) {
      report_error(e.what());
      status = 2;
    }
  });
}

}  // namespace thrice
