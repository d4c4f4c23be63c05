// The example core under Verilator, lock-stepped with the board:
//
//   thrice-core-sim IMAGE LINES [--message FILE] [--status VALUE]
//                   [--irq-every N] [--fault NAME]
//
// Runs until the core has stored LINES LF bytes on the message port, writes
// the message-port bytes it stored to FILE (`-` for stdout; for `thrice
// verify --format raw`), and stops at the first retirement, exception or
// port store where the core and the board differ, with the kit's report on
// stderr. The summary line goes to stderr too, so that stdout carries only
// the stream. Exit status: 0 when the lines were reached with no
// difference, 1 at a difference or when the core stops making progress, 2
// for bad arguments or a bad image.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Vtb_top.h"
#include "core_program.h"
#include "thrice/cosim.h"
#include "thrice/cosim_dpi.h"
#include "verilated.h"

namespace {

// The faults tb_top's bus can plant, by name.
constexpr core_program::FaultName kBusFaults[] = {{"bus-byte-twice", 1}, {"bus-byte-late", 2}};

const core_program::Program kProgram = {
    .tool = THRICE_CORE_LOAD_DELAY ? "thrice-core-sim-load-delay" : "thrice-core-sim",
    .synopsis = "IMAGE LINES [--message FILE] [--status VALUE] [--irq-every N] [--fault NAME] [--stop-at-hazard]",
    .has_message = true,
    .has_help = true,
    .has_stop_at_hazard = true,
    .bus_faults = kBusFaults,
};

core_program::MessageStream message;

// The watchdog's limit: the example core retires or traps every cycle, so
// a few cycles with neither is a stall.
constexpr std::uint64_t kStallCycles = 1000;

int help() {
  std::printf(
      "usage: %s %s\n"
      "Runs the example core on IMAGE lock-stepped with the board until it has stored LINES line feeds on\n"
      "the message port; stops at the first difference with the kit's report. This build's core %s.\n"
      "  --message FILE   write the core's message-port bytes to FILE (- for stdout)\n"
      "  --status VALUE   Status at reset (for instance 1: interrupts enabled)\n"
      "  --irq-every N    raise the interrupt line after every N retirements\n"
      "  --stop-at-hazard stop where the image runs an instruction whose result the architecture leaves open\n"
      "  --fault NAME     plant a fault in the core or in the testbench's bus:",
      kProgram.tool, kProgram.synopsis, core_program::kCoreBuild);
  for (const core_program::FaultName& f : core_program::kCoreFaults) {
    std::printf(" %.*s", static_cast<int>(f.name.size()), f.name.data());
  }
  for (const core_program::FaultName& f : kBusFaults) std::printf(" %.*s", static_cast<int>(f.name.size()), f.name.data());
  std::printf(
      "\nExit status: 0 no difference, 1 a difference or a stalled core, 2 bad arguments or a bad image.\n");
  return 0;
}

}  // namespace

// The testbench's RAM starts as the model's memory.
extern "C" unsigned int board_image_word(unsigned int address) { return thrice_dpi_image_word(address); }

extern "C" void tb_port_byte(unsigned int port, unsigned int value) {
  if (port != 0) return;
  message.put(static_cast<unsigned char>(value));
}

int main(int argc, char** argv) {
  core_program::Options options;
  switch (core_program::parse_arguments(kProgram, argc, argv, options)) {
    case core_program::Parsed::run: break;
    case core_program::Parsed::help: return help();
    case core_program::Parsed::bad: return 2;
  }

  // The example core drives every field: Status and coprocessor 0 writes,
  // its register file's write enable, its bus, the next pc and what a
  // trapping instruction writes.
  // The board delays loads as this build's core does.
  const unsigned kit_options = (THRICE_CORE_LOAD_DELAY ? THRICE_COSIM_LOAD_DELAY : 0u) |
                               (options.stop_at_hazard ? THRICE_COSIM_STOP_AT_HAZARD : 0u);
  if (thrice_dpi_setup(options.image.c_str(), options.status, THRICE_COSIM_DRIVES_ALL, kit_options, 0, kStallCycles) !=
      0) {
    std::fprintf(stderr, "%s: %s\n", kProgram.tool, thrice_dpi_message());
    return 2;
  }
  if (!message.open(kProgram, options.message_path)) return 2;

  auto context = std::make_unique<VerilatedContext>();
  // The testbench stops by `result`; an assertion of its own still ends the
  // simulation cleanly rather than aborting the process.
  context->fatalOnError(false);
  auto top = std::make_unique<Vtb_top>(context.get());
  top->bus_plant = options.bus_fault;
  core_program::reset(*top, options);

  core_program::LineWatchdog watchdog;
  int result = 0;
  while (message.lines() < options.lines && !context->gotFinish()) {
    // One time unit a half cycle, so that reports and waveforms agree.
    context->timeInc(1);
    top->clk = 1;
    top->eval();
    context->timeInc(1);
    top->clk = 0;
    top->eval();
    if (top->result != 0) {
      std::fprintf(stderr, "%s: %s", kProgram.tool, thrice_dpi_report());
      result = 1;
      break;
    }
    if (watchdog.stalled(message.lines())) {
      watchdog.report(kProgram);
      result = 1;
      break;
    }
  }
  if (context->gotFinish() && result == 0) {
    std::fprintf(stderr, "%s: the testbench finished early: %s\n", kProgram.tool, thrice_dpi_message());
    result = 1;
  }
  if (result == 0 && thrice_dpi_finish() != 0) {
    std::fprintf(stderr, "%s: %s", kProgram.tool, thrice_dpi_report());
    result = 1;
  }
  top->final();
  if (!message.close(kProgram)) return 1;
  if (result == 0) {
    std::fprintf(stderr, "%llu lines, %llu events lock-stepped, no difference\n",
                 static_cast<unsigned long long>(message.lines()), thrice_dpi_checked());
  }
  thrice_dpi_close();
  return result;
}
