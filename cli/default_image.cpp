#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "commands.h"

namespace thrice {

namespace {

constexpr const char* kImageVariable = "THRICE_IMAGE";

// Where an image beside the tool can be: bin/thrice.elf of a build tree,
// share/thrice/thrice.elf of an install.
std::vector<std::filesystem::path> image_places() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path dir = self.parent_path();
  return {dir / "thrice.elf", dir.parent_path() / "share" / "thrice" / "thrice.elf"};
}

}  // namespace

std::string default_image_path() {
  if (const char* env = std::getenv(kImageVariable); env != nullptr && *env != '\0') return env;
  std::error_code error;
  for (const auto& candidate : image_places()) {
    if (std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return {};
}

std::string image_error_text(const ImageError& error, bool default_image) {
  if (!default_image) return error.what();
  if (!default_image_path().empty() && std::getenv(kImageVariable) == nullptr) return error.what();
  if (const char* env = std::getenv(kImageVariable); env != nullptr && *env != '\0') {
    return std::string(error.what()) + " (from " + kImageVariable + ")";
  }
  std::string places;
  for (const auto& place : image_places()) places += (places.empty() ? "" : ", ") + place.string();
  return "no demo image: looked for " + (places.empty() ? std::string("nothing beside the tool") : places) +
         "; give an IMAGE or set " + kImageVariable;
}

void report_error(const std::string& what) { std::cerr << "thrice: " << what << '\n'; }

}  // namespace thrice
