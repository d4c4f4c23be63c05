#include "option_checks.h"

#include <algorithm>
#include <memory>

#include "parse.h"

namespace thrice {

namespace {

// The subcommand the line named, else the tool itself.
const CLI::App& parsed_command(const CLI::App& app) {
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  return parsed.empty() ? app : *parsed.front();
}

std::string joined_values(const std::vector<std::string>& values, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : separator) + values[i];
  return text;
}

// A value its type cannot hold ("--width 4294967296" into 32 bits): the
// parser converts each option's values in the order the options were
// added, and marks an option as done just before converting its values,
// so the option that failed is the last one marked.
std::string conversion_text(const CLI::App& command) {
  const CLI::Option* failed = nullptr;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_callback_run()) failed = option;
  }
  if (failed == nullptr) return {};
  return option_label(*failed) + ": '" + joined_values(failed->results(), ",") + "' is not a value it takes";
}

// An option that needs a value, given as the last word: the parser ran out
// of words while looking for its value, so the last word names it
// ("--lines", "--lines=", "-o", or a cluster of short flags ending in one
// that takes a value, "-qo").
std::string missing_value_text(const CLI::App& command, int argc, char** argv) {
  if (argc < 2) return {};
  std::string word = argv[argc - 1];
  if (word.starts_with("--")) {
    if (const std::size_t eq = word.find('='); eq != std::string::npos) word.resize(eq);
  } else if (word.size() >= 2 && word[0] == '-') {
    word = std::string("-") + word.back();
  } else {
    return {};
  }
  const CLI::Option* option = command.get_option_no_throw(word);
  if (option == nullptr || option->get_items_expected_min() == 0) return {};
  return option_label(*option) + ": needs a value";
}

// A required option not given: the first of them, in the order the options
// were added, as the parser checks them.
std::string required_text(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_required() && option->count() == 0) return option_label(*option) + " is required";
  }
  return {};
}

// Words that are no option or argument of the subcommand. They are listed
// the last one first.
std::string extras_text(const CLI::App& app) {
  std::vector<std::string> words = app.remaining(true);
  if (words.empty()) return {};
  std::reverse(words.begin(), words.end());
  return "not an option or argument here: " + joined_values(words, " ");
}

}  // namespace

OptionError::OptionError(const std::string& what)
    : CLI::ParseError(what, CLI::ExitCodes::ValidationError) {}

std::string option_label(const CLI::Option& option) {
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  if (!option.get_snames().empty()) return "-" + option.get_snames().front();
  return option.get_name(true);
}

CLI::Option* one_value(CLI::Option* option, ValueCheck check, const std::string& description) {
  // The check sees every value the option was given, whichever value the
  // parser hands it: a bad value is told before a repeated option, in the
  // order the values came.
  auto shared_check = std::make_shared<ValueCheck>(std::move(check));
  return option->transform(CLI::Validator(
      [option, shared_check](std::string& value) -> std::string {
        const std::string label = option_label(*option);
        if (*shared_check) {
          for (std::string other : option->results()) {
            if (const std::string why = (*shared_check)(other); !why.empty()) throw OptionError(label + ": " + why);
          }
        }
        if (option->count() > 1) throw OptionError(label + ": given more than once");
        if (*shared_check) (*shared_check)(value);
        return {};
      },
      description));
}

CLI::Option* one_count(CLI::Option* option) { return one_value(option, to_decimal_count); }

CLI::Option* one_of(CLI::Option* option, const std::vector<std::string>& names) {
  const std::string list = joined_values(names, ",");
  return one_value(
      option,
      [names, list](std::string& value) -> std::string {
        if (std::find(names.begin(), names.end(), value) != names.end()) return {};
        return "'" + value + "' is not one of " + list;
      },
      "{" + list + "}");
}

std::string option_error_text(const CLI::ParseError& error, const CLI::App& app, int argc, char** argv) {
  if (dynamic_cast<const OptionError*>(&error) != nullptr) return error.what();
  const CLI::App& command = parsed_command(app);
  std::string text;
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    text = conversion_text(command);
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    text = missing_value_text(command, argc, argv);
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    text = required_text(command);
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    text = extras_text(app);
  }
  // Any other refusal, or one whose cause the parser's state does not show,
  // keeps the parser's own words: still one line, naming what it refused.
  return text.empty() ? error.what() : text;
}

}  // namespace thrice
