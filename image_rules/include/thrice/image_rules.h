// The image's layout rules, which `thrice check` applies: does a loaded
// image follow the demo's memory map and entry code? The loader has
// already made sure the board can run the file at all (ELF32, big-endian,
// EM_MIPS, ET_EXEC, static, MIPS-I); these are the rules of the demo's own
// layout.
#pragma once

#include <string>
#include <vector>

#include "thrice/loader.h"

namespace thrice {

// One message per failed rule, empty when the image passes. Each message
// names the rule and what was found ("idle_loop is at 0x00000040, not
// 0x00000038").
std::vector<std::string> broken_image_rules(const LoadedImage& image);

}  // namespace thrice
