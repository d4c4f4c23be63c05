// Where the tests find the built tool, the demo image and the cross tools.
#pragma once

#include <string>

namespace thrice::test {

std::string bin_dir();           // the build tree's bin/ (tool and image)
std::string tool_path();         // bin/thrice
std::string image_path();        // bin/thrice.elf
std::string debug_file_path();   // bin/thrice.debug, the image with its debug information
std::string source_dir();
std::string mips_as();           // empty when the cross assembler is missing
std::string mips_ld();
std::string mips_objdump();
std::string mips_objcopy();
std::string gdb_multiarch();

}  // namespace thrice::test
