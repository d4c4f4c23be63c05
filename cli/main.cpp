// thrice: runs, checks and explains the demo image on the software board.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdlib>

#include <iostream>
#include <regex>

#include "commands.h"
#include "gen_command.h"
#include "signals.h"
#include "stream_tools.h"
#include "thrice/machine.h"

namespace {

// CLI11's own texts in the tool's words: "OPTION: what is wrong".
std::string option_error_text(const CLI::ParseError& e) {
  const std::string what = e.what();
  std::smatch m;
  // "Could not convert: --width = abc"
  static const std::regex conversion("Could not convert: (\\S+) = (.*)");
  if (std::regex_match(what, m, conversion)) {
    return m[1].str() + ": '" + m[2].str() + "' is not a value it takes";
  }
  // "--lines: At Most 1 required but received 2"
  static const std::regex at_most("(\\S+): At Most 1 required but received [0-9]+");
  if (std::regex_match(what, m, at_most)) return m[1].str() + ": given more than once";
  // "--lines: 1 required N missing"
  static const std::regex missing("(\\S+): [0-9]+ required \\S+ missing");
  if (std::regex_match(what, m, missing)) return m[1].str() + ": needs a value";
  // "--format: x not in {...}"
  static const std::regex member("(\\S+): (.*) not in \\{(.*)\\}");
  if (std::regex_match(what, m, member)) return m[1].str() + ": '" + m[2].str() + "' is not one of " + m[3].str();
  // "The following argument was not expected: --width"
  static const std::regex extras("The following arguments? (was|were) not expected: (.*)");
  if (std::regex_match(what, m, extras)) return "not an option or argument here: " + m[2].str();
  return what;
}

int run_tool(int argc, char** argv) {
  // A reader that closes stdout early ends every subcommand quietly.
  thrice::ignore_broken_pipes();
  CLI::App app{"thrice: a MIPS-I board in software, its demo image and the tools to compare a core against it"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "thrice 0.1.0");
  // THRICE_ENGINE=interp|jit sets the engine of every run, so that a whole
  // test suite can run under either.
  if (const char* name = std::getenv("THRICE_ENGINE"); name != nullptr && *name != '\0') {
    const auto engine = thrice::engine_from_name(name);
    if (!engine) {
      thrice::report_error(std::string("THRICE_ENGINE: '") + name + "' is not an engine (interp or jit)");
      return 2;
    }
    thrice::set_default_engine(*engine);
  }
  int status = 0;
  thrice::add_run_command(app, status);
  thrice::add_check_command(app, status);
  thrice::add_expect_command(app, status);
  thrice::add_verify_command(app, status);
  thrice::add_export_command(app, status);
  thrice::add_gen_command(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A first word that names no subcommand: say so, rather than that one
    // is missing.
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands().empty()) {
      std::string names;
      for (const CLI::App* sub : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
      thrice::report_error(std::string("'") + argv[1] + "' is not a subcommand (one of " + names + ")");
      return 2;
    }
    thrice::report_error(option_error_text(e));
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Reports and help reach stdout through a buffer that keeps the reason a
  // write failed: what was written must have arrived, unless the reader
  // went away, which is no failure.
  thrice::FdStreamBuf out(STDOUT_FILENO);
  std::streambuf* const previous = std::cout.rdbuf(&out);
  int status = run_tool(argc, argv);
  std::cout.flush();
  if (!std::cout && !thrice::reader_gone(std::cout)) {
    thrice::report_error("stdout: " + thrice::stream_failure(std::cout, true));
    if (status == 0) status = 1;
  }
  std::cout.rdbuf(previous);
  return status;
}
