// The subcommands of the `thrice` tool. Each adds itself to the parser and
// sets the exit status when it runs: 0 success, 1 a failed check, 2 bad
// usage or bad input.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace thrice {

void add_run_command(CLI::App& app, int& status);
void add_check_command(CLI::App& app, int& status);
void add_expect_command(CLI::App& app, int& status);
void add_verify_command(CLI::App& app, int& status);
void add_export_command(CLI::App& app, int& status);

// The demo image: beside the tool in a build tree (bin/thrice.elf), or in
// share/thrice of an install. The THRICE_IMAGE variable overrides both.
std::string default_image_path();

// One error line on stderr: "thrice: what".
void report_error(const std::string& what);

}  // namespace thrice
