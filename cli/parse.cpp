/*
 * Turns the text of option values into numbers, times, lists, exception kinds and addresses. Whole
 * numbers all go through one reader that returns a fault code, which its callers turn into an
 * empty optional, a returned message or a thrown UsageError. The throwing parsers take the
 * option's name solely to begin their message with it.
 */
#include "parse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "thrice/loader.h"

namespace thrice {

namespace {

constexpr const char* kNotANumber = "' is not a whole number (decimal, or hexadecimal with 0x)";
constexpr const char* kTooLarge = "' is too large (at most 18446744073709551615)";

enum class NumberFault { None, NotANumber, TooLarge };

// Reads the whole of `text` or reports a fault. No sign or space is accepted, since from_chars
// takes neither for an unsigned value, and a bare "0x" is left empty and refused.
NumberFault read_number(std::string_view text, std::uint64_t& value) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return NumberFault::NotANumber;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Tested before the range: from_chars moves past all the digits even when they overflow, so
  // twenty 9s followed by "x" are not a number, while the twenty 9s alone are too large.
  if (end != text.data() + text.size()) return NumberFault::NotANumber;
  if (error == std::errc::result_out_of_range) return NumberFault::TooLarge;
  if (error != std::errc()) return NumberFault::NotANumber;
  return NumberFault::None;
}

std::string number_fault_text(std::string_view text, NumberFault fault) {
  return "'" + std::string(text) + (fault == NumberFault::TooLarge ? kTooLarge : kNotANumber);
}

}  // namespace

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  if (read_number(text, value) != NumberFault::None) return std::nullopt;
  return value;
}

std::uint64_t parse_number_or_throw(std::string_view text, std::string_view option) {
  std::uint64_t value = 0;
  if (const NumberFault fault = read_number(text, value); fault != NumberFault::None) {
    throw UsageError(std::string(option) + ": " + number_fault_text(text, fault));
  }
  return value;
}

// Rewrites a good value in plain decimal, so "0x10" becomes "16" for the parser's own conversion.
// A refused text stays as it was.
std::string to_decimal_count(std::string& text) {
  std::uint64_t value = 0;
  if (const NumberFault fault = read_number(text, value); fault != NumberFault::None) {
    return number_fault_text(text, fault);
  }
  text = std::to_string(value);
  return {};
}

double parse_seconds(std::string_view text, std::string_view option) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  const bool whole = !copy.empty() && end == copy.c_str() + copy.size();
  // NaN needs its own test, because it compares false with 0 and would pass the sign check below.
  if (!whole || std::isnan(value)) {
    throw UsageError(std::string(option) + ": '" + copy + "' is not a number of seconds");
  }
  if (value < 0) throw UsageError(std::string(option) + ": '" + copy + "' is negative; give 0 or more seconds");
  return value;
}

std::vector<std::uint64_t> parse_count_list(std::string_view text, std::string_view option) {
  std::vector<std::uint64_t> counts;
  while (true) {
    const std::size_t comma = text.find(',');
    // With no comma left, substr takes the rest. An empty item, as in "1,,2" or after a final
    // comma, is refused as not a number.
    counts.push_back(parse_number_or_throw(text.substr(0, comma), option));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return counts;
}

std::string exc_names() {
  std::string names;
  for (ExcCode code : kExcCodes) {
    if (!names.empty()) names += ", ";
    names += exc_name(code);
  }
  return names;
}

std::pair<ExcCode, std::string> parse_kind_at(std::string_view text, std::string_view option) {
  // The first '@' splits the text; what follows it is returned unread, even when empty or holding
  // another '@'.
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) {
    throw UsageError(std::string(option) + ": '" + std::string(text) + "' is not KIND@WHERE");
  }
  const auto kind = exc_from_name(text.substr(0, at));
  if (!kind) {
    throw UsageError(std::string(option) + ": unknown exception kind '" + std::string(text.substr(0, at)) +
                     "' (one of " + exc_names() + ")");
  }
  return {*kind, std::string(text.substr(at + 1))};
}

std::uint32_t parse_address(std::string_view text, const LoadedImage& image, std::string_view option) {
  std::uint64_t address = 0;
  // A number wins over a symbol spelled the same. Otherwise the name ends at the first '+', and
  // the offset after it may be decimal or hexadecimal: with a symbol at 0x1000, "name+0x10" gives
  // 0x1010.
  if (const auto number = parse_number(text)) {
    address = *number;
  } else {
    const std::size_t plus = text.find('+');
    const std::string name(text.substr(0, plus));
    const auto symbol = image.symbol(name);
    if (!symbol) {
      throw UsageError(std::string(option) + ": '" + name + "' is neither an address nor a symbol of " + image.name);
    }
    address = *symbol;
    if (plus != std::string_view::npos) address += parse_number_or_throw(text.substr(plus + 1), option);
  }
  // Checked after the offset is added, so the cast cannot drop high bits.
  if (address > 0xFFFFFFFFu) throw UsageError(std::string(option) + ": address '" + std::string(text) + "' is above 32 bits");
  return static_cast<std::uint32_t>(address);
}

}  // namespace thrice
