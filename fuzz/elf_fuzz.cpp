// The ELF loader and the image checker on arbitrary files: loading either
// succeeds or throws ImageError, inspection collects the board's faults, and
// the checker reports on whatever inspection returns. An image that loads is
// run for a few thousand events, so that arbitrary code meets the machine.
#include <cstddef>
#include <cstdint>
#include <span>

#include "thrice/board.h"
#include "thrice/image_rules.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace {

constexpr std::uint64_t kEvents = 4096;

void load_and_run(std::span<const std::uint8_t> file) {
  thrice::LoadedImage image;
  try {
    image = thrice::load_image(file, "fuzz.elf");
  } catch (const thrice::ImageError&) {
    return;
  }
  static_cast<void>(image.memory(thrice::board::kRamEnd));
  static_cast<void>(image.symbol_at(image.entry));
  thrice::Machine machine;
  thrice::load_into(machine, image);
  machine.run(thrice::RunLimits{kEvents, nullptr, kEvents});
}

void inspect_and_check(std::span<const std::uint8_t> file) {
  try {
    const thrice::InspectedImage inspected = thrice::inspect_image(file, "fuzz.elf");
    static_cast<void>(thrice::broken_image_rules(inspected.image));
  } catch (const thrice::ImageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  load_and_run(file);
  inspect_and_check(file);
  return 0;
}
