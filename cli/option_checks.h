// The tool's own checks of option values, and its own words for every
// option line it refuses. No message is taken from the parser's texts: the
// checks below throw OptionError with the tool's words, and the refusals
// left to the parser (an unknown word, a missing value, a missing required
// option, a value its type cannot hold) are told from the error's type and
// from the parser's state after it.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace thrice {

// An option line refused in the tool's words: "--lines: given more than
// once". It passes through the parser untouched, as its own checks do not
// catch it.
class OptionError : public CLI::ParseError {
 public:
  explicit OptionError(const std::string& what);
};

// How messages name an option: its first long name ("--output" for
// -o,--output), else its short name, else a positional's name ("IMAGE").
std::string option_label(const CLI::Option& option);

// A check of one value: empty when the value is fine, else what is wrong
// with it ("'x' is not one of a,b"). It may rewrite the value, which is
// then what the option's variable receives.
using ValueCheck = std::function<std::string(std::string&)>;

// Makes `option` one that takes a single value: every value given, in the
// order given, must pass `check` (when there is one), and then the option
// must have been given only once. `description` is shown beside the
// option's type in the help.
CLI::Option* one_value(CLI::Option* option, ValueCheck check = {}, const std::string& description = "");

// One whole number, decimal or 0x hexadecimal, as parse_number reads it.
CLI::Option* one_count(CLI::Option* option);

// One of `names`; the help shows them as {a,b,c}.
CLI::Option* one_of(CLI::Option* option, const std::vector<std::string>& names);

// The one line (without "thrice: ") for a command line that `app` refused
// with `error`. `argv` is the command line that was parsed.
std::string option_error_text(const CLI::ParseError& error, const CLI::App& app, int argc, char** argv);

}  // namespace thrice
