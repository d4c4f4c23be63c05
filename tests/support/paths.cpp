/*
 * Hands the tests paths fixed at build time through macros; the cross tools pass through found,
 * which turns a failed search into an empty string.
 */
#include "support/paths.h"

namespace thrice::test {

namespace {
// CMake marks a failed search with a value ending in -NOTFOUND; callers can test for empty
// instead.
std::string found(const char* path) {
  std::string p = path;
  return p.ends_with("-NOTFOUND") ? std::string() : p;
}
}  // namespace

std::string bin_dir() { return THRICE_BIN_DIR; }
std::string tool_path() { return bin_dir() + "/thrice"; }
std::string image_path() { return bin_dir() + "/thrice.elf"; }
std::string debug_file_path() { return bin_dir() + "/thrice.debug"; }
std::string source_dir() { return THRICE_SOURCE_DIR; }
std::string mips_as() { return found(THRICE_MIPS_AS); }
std::string mips_ld() { return found(THRICE_MIPS_LD); }
std::string mips_objdump() { return found(THRICE_MIPS_OBJDUMP); }
std::string mips_objcopy() { return found(THRICE_MIPS_OBJCOPY); }
std::string gdb_multiarch() { return found(THRICE_GDB); }

}  // namespace thrice::test
