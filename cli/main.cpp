// thrice: runs, checks and explains the demo image on the software board.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <iostream>

#include "commands.h"
#include "gen_command.h"
#include "help_format.h"
#include "load_command.h"
#include "option_checks.h"
#include "signals.h"
#include "stream_tools.h"
#include "thrice/machine.h"

namespace {

constexpr const char* kVersion = "thrice 0.1.0";

// The edit distance between two words, for "did you mean".
std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The one name among `names` that `word` most likely meant: the only one it
// begins, or the nearest within two edits. Empty when none is close.
std::string nearest(const std::string& word, const std::vector<std::string>& names) {
  std::vector<std::string> extending;
  for (const std::string& name : names) {
    if (word.size() >= 3 && name.starts_with(word)) extending.push_back(name);
  }
  if (extending.size() == 1) return extending.front();
  std::string best;
  std::size_t best_distance = 3;
  for (const std::string& name : names) {
    const std::size_t d = distance(word, name);
    if (d < best_distance) {
      best_distance = d;
      best = name;
    }
  }
  return best;
}

std::vector<std::string> subcommand_names(CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// "'rn' is not a subcommand (one of run, check, ...); did you mean run?"
std::string not_a_subcommand(CLI::App& app, const std::string& word) {
  const std::vector<std::string> names = subcommand_names(app);
  std::string text = "'" + word + "' is not a subcommand (one of " + joined(names) + ")";
  if (const std::string guess = nearest(word, names); !guess.empty()) text += "; did you mean " + guess + "?";
  return text;
}

// The long option names of a subcommand, "--lines" and so on.
std::vector<std::string> option_names(const CLI::App& sub) {
  std::vector<std::string> names;
  for (const CLI::Option* option : sub.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// For words that are no option of the subcommand in use: the option each
// most likely meant.
std::string option_guesses(CLI::App& app, int argc, char** argv) {
  if (argc < 2) return {};
  CLI::App* sub = nullptr;
  for (CLI::App* candidate : app.get_subcommands({})) {
    if (candidate->get_name() == argv[1]) sub = candidate;
  }
  if (sub == nullptr) return {};
  const std::vector<std::string> names = option_names(*sub);
  std::string text;
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (!word.starts_with("--")) continue;
    if (const std::size_t eq = word.find('='); eq != std::string::npos) word.resize(eq);
    if (std::find(names.begin(), names.end(), word) != names.end()) continue;
    if (const std::string guess = nearest(word, names); !guess.empty()) {
      text += "; did you mean " + guess + "?";
    }
  }
  return text;
}

int run_tool(int argc, char** argv) {
  // A reader that closes stdout early ends every subcommand quietly.
  thrice::ignore_broken_pipes();
  CLI::App app{"thrice: a MIPS-I board in software, its demo image and the tools to compare a core against it",
               "thrice"};
  // Before the subcommands are added: they take the formatter they find.
  app.formatter(std::make_shared<thrice::WrappingFormatter>());
  app.require_subcommand(1);
  app.set_version_flag("-V,--version", kVersion);
  app.footer("`thrice help SUBCOMMAND` or `thrice SUBCOMMAND --help` describes a subcommand, its options and "
             "its exit statuses.");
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
  // Each subcommand and what adds it, in the order help lists them. Where
  // the first word names one, only that one is added: the others' options
  // would cost the start of every run for nothing (about a third of the
  // host instructions before the first line).
  using AddCommand = void (*)(CLI::App&, int&);
  static constexpr std::pair<std::string_view, AddCommand> kSubcommands[] = {
      {"run", thrice::add_run_command},         {"check", thrice::add_check_command},
      {"expect", thrice::add_expect_command},   {"verify", thrice::add_verify_command},
      {"capture", thrice::add_capture_command}, {"export", thrice::add_export_command},
      {"gen", thrice::add_gen_command},         {"load", thrice::add_load_command},
  };
  const std::string_view first = argc >= 2 ? argv[1] : "";
  const bool named = std::any_of(std::begin(kSubcommands), std::end(kSubcommands),
                                 [&](const auto& entry) { return entry.first == first; });
  for (const auto& [name, add] : kSubcommands) {
    if (!named || name == first) add(app, status);
  }
  for (CLI::App* sub : app.get_subcommands({})) sub->set_version_flag("--version", kVersion);

  // No subcommand at all: what there is to run, as for --help, but as a
  // usage error.
  if (argc < 2) {
    std::cerr << app.help();
    return 2;
  }
  // `thrice help [SUBCOMMAND]`.
  if (std::string(argv[1]) == "help") {
    if (argc == 2) {
      std::cout << app.help();
      return 0;
    }
    if (argc == 3) {
      for (CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == argv[2]) {
          // Exactly what `thrice SUBCOMMAND --help` prints.
          try {
            std::string words[] = {"thrice", sub->get_name(), "--help"};
            char* args[] = {words[0].data(), words[1].data(), words[2].data()};
            app.parse(3, args);
          } catch (const CLI::ParseError& e) {
            return app.exit(e);
          }
          return 0;
        }
      }
      thrice::report_error("help: " + not_a_subcommand(app, argv[2]));
      return 2;
    }
    thrice::report_error("help: give at most one SUBCOMMAND");
    return 2;
  }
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
      thrice::report_error(not_a_subcommand(app, argv[1]));
      return 2;
    }
    // An option before any subcommand: the options are the subcommands'.
    if (argc > 1 && argv[1][0] == '-' && app.get_subcommands().empty()) {
      thrice::report_error(std::string("'") + argv[1] + "' is not an option of thrice itself; give a subcommand first (one of " +
                           joined(subcommand_names(app)) + "), e.g. thrice run " + argv[1]);
      return 2;
    }
    thrice::report_error(thrice::option_error_text(e, app, argc, argv) + option_guesses(app, argc, argv));
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // From the first moment, SIGINT and SIGTERM end every subcommand cleanly.
  thrice::install_stop_handlers();
  // Reports and help reach stdout through a buffer that keeps the reason a
  // write failed: what was written must have arrived, unless the reader
  // went away, which is no failure.
  thrice::FdStreamBuf out(STDOUT_FILENO);
  std::streambuf* const previous = std::cout.rdbuf(&out);
  int status = run_tool(argc, argv);
  // A subcommand that finished its work although a signal came (check,
  // export, or any before its work began) still ends as the signal asks.
  if (thrice::signalled() && status < 128) {
    thrice::report_error(thrice::outside_stop() == thrice::OutsideStop::Terminate ? "terminated" : "interrupted");
    status = thrice::outside_stop_status(thrice::outside_stop());
  }
  std::cout.flush();
  if (!std::cout && !thrice::reader_gone(std::cout)) {
    thrice::report_error("stdout: " + thrice::stream_failure(std::cout, true));
    if (status == 0) status = 1;
  }
  std::cout.rdbuf(previous);
  return status;
}
