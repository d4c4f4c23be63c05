#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "commands.h"

namespace thrice {

std::string default_image_path() {
  if (const char* env = std::getenv("THRICE_IMAGE"); env != nullptr && *env != '\0') return env;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path dir = self.parent_path();
    for (const auto& candidate : {dir / "thrice.elf", dir.parent_path() / "share" / "thrice" / "thrice.elf"}) {
      if (std::filesystem::exists(candidate, error)) return candidate.string();
    }
  }
  return "thrice.elf";
}

void report_error(const std::string& what) { std::cerr << "thrice: " << what << '\n'; }

}  // namespace thrice
