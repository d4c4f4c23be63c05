// `thrice load`: sends an image over a serial port to the boot loader of
// the board on an FPGA (hdl/fpga/boot_loader.sv).
#pragma once

#include <cstdint>
#include <vector>

#include "thrice/loader.h"

namespace CLI {
class App;
}

namespace thrice {

void add_load_command(CLI::App& app, int& status);

// The bytes the boot loader takes for `image`: the magic, a write record
// for each segment's file bytes (the loader clears RAM first, so the zero
// rest of a segment needs none), then the start record with the tick and
// the sum of every byte written.
std::vector<std::uint8_t> boot_loader_stream(const LoadedImage& image, std::uint32_t tick);

}  // namespace thrice
