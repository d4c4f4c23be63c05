// Help text wrapped at word boundaries to the width of the terminal that
// shows it (80 columns when stdout is no terminal), with the description
// column kept for the continuation lines of an option.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace thrice {

// `text` with every line longer than `width` broken at spaces; a broken
// line goes on under its description column (the text after the first
// gap of two spaces or more in an indented line), or under its own indent.
std::string wrap_help(const std::string& text, std::size_t width);

// The columns of the terminal on stdout, else 80.
std::size_t help_width();

class WrappingFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return wrap_help(CLI::Formatter::make_help(app, std::move(name), mode), help_width());
  }
};

}  // namespace thrice
