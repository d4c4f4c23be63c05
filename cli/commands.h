// The subcommands of the `thrice` tool. Each adds itself to the parser and
// sets the exit status when it runs: 0 success, 1 a failed check or an
// output that cannot be opened or written, 2 bad usage or bad input, 130
// and 143 after SIGINT and SIGTERM.
#pragma once

#include <string>
#include <vector>

#include "thrice/loader.h"

namespace CLI {
class App;
}

namespace thrice {

void add_run_command(CLI::App& app, int& status);
void add_check_command(CLI::App& app, int& status);
void add_expect_command(CLI::App& app, int& status);
void add_verify_command(CLI::App& app, int& status);
void add_export_command(CLI::App& app, int& status);
void add_capture_command(CLI::App& app, int& status);

// The demo image: beside the tool in a build tree (bin/thrice.elf), or in
// share/thrice of an install. The THRICE_IMAGE variable overrides both.
// Empty when there is none.
std::string default_image_path();

// The image an IMAGE argument names: a file, or "-" for stdin (named
// "stdin" in messages). Throws ImageError.
LoadedImage load_image_argument(const std::string& path);

// The words for an image that could not be loaded. For the demo image
// (`default_image`: no IMAGE was given) that was not found, they name the
// places looked in and how to point the tool at an image.
std::string image_error_text(const ImageError& error, bool default_image);

// Findings as `thrice check` prints them, in order: at most a few of each
// kind (the same words with other numbers), the last of them followed by
// one "... and N more like it" line.
std::vector<std::string> cap_repeated_findings(const std::vector<std::string>& findings);

// One error line on stderr: "thrice: what".
void report_error(const std::string& what);

}  // namespace thrice
