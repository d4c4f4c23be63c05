// The image a command runs when none is named (the one beside the tool),
// and the one-line text of an image that cannot be loaded.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "commands.h"
#include "signals.h"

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
  // The variable's value is returned without checking that the file exists, so a wrong path fails
  // at loading and is not silently replaced by the demo image.
  if (const char* env = std::getenv(kImageVariable); env != nullptr && *env != '\0') return env;
  std::error_code error;
  for (const auto& candidate : image_places()) {
    if (std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return {};
}

std::string image_error_text(const ImageError& error, bool default_image) {
  if (!default_image) return error.what();
  // A demo image was found but could not be loaded, so the loader's own words fit better than a
  // list of places.
  if (!default_image_path().empty() && std::getenv(kImageVariable) == nullptr) return error.what();
  if (const char* env = std::getenv(kImageVariable); env != nullptr && *env != '\0') {
    return std::string(error.what()) + " (from " + kImageVariable + ")";
  }
  std::string places;
  for (const auto& place : image_places()) places += (places.empty() ? "" : ", ") + place.string();
  return "no demo image: looked for " + (places.empty() ? std::string("nothing beside the tool") : places) +
         "; give an IMAGE or set " + kImageVariable;
}

LoadedImage load_image_argument(const std::string& path) {
  if (path != "-") return load_image_file(path);
  // The loader refuses anything larger; reading stops just past that.
  constexpr std::size_t kLargest = std::size_t{64} << 20;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // EINTR alone just repeats the read; only with the stop flag set does it end the command. This
    // test must come before the plain retry.
    if (got < 0 && errno == EINTR && stop_flag().load()) throw ImageError("stdin: reading stopped by a signal");
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ImageError(std::string("stdin: cannot read: ") + std::strerror(errno));
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > kLargest) {
      throw ImageError("stdin: file too large (over " + std::to_string(kLargest >> 20) +
                       " MiB) for an image of this board");
    }
  }
  return load_image(bytes, "stdin");
}

void report_error(const std::string& what) { std::cerr << "thrice: " << what << '\n'; }

}  // namespace thrice
