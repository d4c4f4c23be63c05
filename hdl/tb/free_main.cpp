// The example core on its own, with no model beside it, as it would run on
// an FPGA with a terminal on the message port:
//
//   thrice-core-run IMAGE LINES [--status VALUE] [--irq-every N] [--fault NAME]
//
// Runs until the core has stored LINES LF bytes on the message port,
// writing every message-port byte to stdout as it is stored. Exit status:
// 0 when the lines were reached, 1 when the core stored no LF for a
// million cycles (a hung or lost core), 2 for bad arguments or a bad image.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Vfree_top.h"
#include "core_program.h"
#include "thrice/loader.h"
#include "verilated.h"

namespace {

const core_program::Program kProgram = {
    .tool = THRICE_CORE_LOAD_DELAY ? "thrice-core-run-load-delay" : "thrice-core-run",
    .synopsis = "IMAGE LINES [--status VALUE] [--irq-every N] [--fault NAME]",
};

std::vector<std::uint8_t> memory;
core_program::MessageStream message;

}  // namespace

extern "C" unsigned int board_image_word(unsigned int address) {
  std::uint32_t word = 0;
  for (unsigned i = 0; i < 4; ++i) {
    word <<= 8;
    if (address + i < memory.size()) word |= memory[address + i];
  }
  return word;
}

extern "C" void free_port_byte(unsigned int port, unsigned int value) {
  if (port != 0) return;
  message.put(static_cast<unsigned char>(value));
}

int main(int argc, char** argv) {
  core_program::Options options;
  if (core_program::parse_arguments(kProgram, argc, argv, options) != core_program::Parsed::run) return 2;
  try {
    const thrice::LoadedImage loaded = thrice::load_image_file(options.image);
    memory = loaded.memory(static_cast<std::uint32_t>(loaded.end()));
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram.tool, e.what());
    return 2;
  }
  // Every message-port byte goes to stdout as it is stored.
  message.open(kProgram, "-");

  auto context = std::make_unique<VerilatedContext>();
  auto top = std::make_unique<Vfree_top>(context.get());
  core_program::reset(*top, options);

  core_program::LineWatchdog watchdog;
  int result = 0;
  while (message.lines() < options.lines) {
    top->clk = 1;
    top->eval();
    top->clk = 0;
    top->eval();
    if (watchdog.stalled(message.lines())) {
      std::fflush(stdout);
      watchdog.report(kProgram);
      result = 1;
      break;
    }
  }
  top->final();
  if (!message.close(kProgram)) return 1;
  return result;
}
