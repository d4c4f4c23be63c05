// Parsing of the tool's option values: counts, addresses, KIND@WHERE.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "thrice/machine.h"

namespace thrice {

struct LoadedImage;

// An option value the tool cannot use; what() says which and why.
struct UsageError : std::runtime_error {
  using runtime_error::runtime_error;
};

// A whole number, decimal or 0x-prefixed hexadecimal, that fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text);
std::uint64_t parse_number_or_throw(std::string_view text, std::string_view option);

// For a count option parsed by CLI11, whose own conversion would take "-1"
// as 2^64 - 1 and "010" as octal: rewrites the text as parse_number reads
// it, in decimal. Returns the reason when it is not a whole number, else "".
std::string to_decimal_count(std::string& text);

// A time in seconds, 0 or more; an infinite one is no limit.
double parse_seconds(std::string_view text, std::string_view option);

// "K,K,..." as a list of counts.
std::vector<std::uint64_t> parse_count_list(std::string_view text, std::string_view option);

// "KIND@REST": the ExcCode name and what follows the '@'.
std::pair<ExcCode, std::string> parse_kind_at(std::string_view text, std::string_view option);

// An address: a number, or a symbol of the image with an optional +offset.
std::uint32_t parse_address(std::string_view text, const LoadedImage& image, std::string_view option);

// The ExcCode names, for help texts: "Int, AdEL, ..., Ov".
std::string exc_names();

}  // namespace thrice
