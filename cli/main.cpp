// thrice: runs, checks and explains the demo image on the software board.
#include <CLI/CLI.hpp>

#include <cstdlib>

#include "commands.h"
#include "thrice/machine.h"

int main(int argc, char** argv) {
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
    thrice::report_error(e.what());
    return 2;
  }
  return status;
}
