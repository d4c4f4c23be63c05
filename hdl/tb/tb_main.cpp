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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Vtb_top.h"
#include "thrice/cosim_dpi.h"
#include "verilated.h"

namespace {

constexpr const char* kTool = "thrice-core-sim";

// The faults mips1_core_pkg::fault_e can plant, by name.
struct FaultName {
  std::string_view name;
  unsigned value;
};
constexpr FaultName kFaults[] = {
    {"none", 0},
    {"delay-slot-skipped", 1},
    {"lb-zero-extends", 2},
    {"link-off-by-four", 3},
    {"epc-ignores-delay-slot", 4},
    {"sra-as-srl", 5},
    {"sltu-signed", 6},
    {"mult-unsigned", 7},
    {"srlv-unmasked", 8},
    {"div-remainder-sign", 9},
    {"jalr-links-ra", 10},
    {"bltzal-links-when-taken", 11},
    {"badvaddr-unset", 12},
    {"rfe-pops-twice", 13},
    {"mtc0-status-low-half", 14},
    {"sub-no-overflow", 15},
    {"port-byte-twice", 16},
};
// The faults tb_top's bus can plant, by name.
constexpr FaultName kBusFaults[] = {{"none", 0}, {"bus-byte-twice", 1}, {"bus-byte-late", 2}};

std::FILE* message_file = nullptr;
std::uint64_t message_lines = 0;
bool write_failed = false;

// The watchdog's limit: the example core retires or traps every cycle, so
// a few cycles with neither is a stall.
constexpr std::uint64_t kStallCycles = 1000;

int usage(const std::string& what) {
  std::fprintf(stderr,
               "%s: %s (usage: %s IMAGE LINES [--message FILE] [--status VALUE] [--irq-every N] [--fault NAME])\n",
               kTool, what.c_str(), kTool);
  return 2;
}

int help() {
  std::printf(
      "usage: %s IMAGE LINES [--message FILE] [--status VALUE] [--irq-every N] [--fault NAME]\n"
      "Runs the example core on IMAGE lock-stepped with the board until it has stored LINES line feeds on\n"
      "the message port; stops at the first difference with the kit's report.\n"
      "  --message FILE   write the core's message-port bytes to FILE (- for stdout)\n"
      "  --status VALUE   Status at reset (for instance 1: interrupts enabled)\n"
      "  --irq-every N    raise the interrupt line after every N retirements\n"
      "  --fault NAME     plant a fault in the core or in the testbench's bus:",
      kTool);
  for (const FaultName& f : kFaults) std::printf(" %.*s", static_cast<int>(f.name.size()), f.name.data());
  for (const FaultName& f : kBusFaults) {
    if (f.value != 0) std::printf(" %.*s", static_cast<int>(f.name.size()), f.name.data());
  }
  std::printf(
      "\nExit status: 0 no difference, 1 a difference or a stalled core, 2 bad arguments or a bad image.\n");
  return 0;
}

std::optional<std::uint64_t> number(const std::string& text, std::uint64_t max) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
  return value;
}

}  // namespace

extern "C" void tb_port_byte(unsigned int port, unsigned int value) {
  if (port != 0) return;
  const auto byte = static_cast<unsigned char>(value);
  if (message_file != nullptr && std::fputc(byte, message_file) == EOF) write_failed = true;
  if (byte == '\n') ++message_lines;
}

int main(int argc, char** argv) {
  std::string image, message_path;
  std::optional<std::uint64_t> lines;
  std::uint64_t status = 0, irq_every = 0;
  unsigned fault = 0, bus_fault = 0;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return help();
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--message" || arg == "--status" || arg == "--irq-every" || arg == "--fault") {
      const auto v = value();
      if (!v) return usage(arg + ": needs a value");
      if (arg == "--message") {
        message_path = *v;
      } else if (arg == "--status") {
        const auto n = number(*v, UINT32_MAX);
        if (!n) return usage("--status: not a 32-bit number: " + *v);
        status = *n;
      } else if (arg == "--irq-every") {
        const auto n = number(*v, UINT32_MAX);
        if (!n) return usage("--irq-every: not a 32-bit number: " + *v);
        irq_every = *n;
      } else {
        bool found = false;
        for (const FaultName& f : kFaults) {
          if (f.name == *v) fault = f.value, found = true;
        }
        for (const FaultName& f : kBusFaults) {
          if (f.name == *v && f.value != 0) bus_fault = f.value, found = true;
        }
        if (!found) return usage("--fault: no such fault: " + *v);
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return usage("unknown option: " + arg);
    } else if (positional == 0) {
      image = arg;
      ++positional;
    } else if (positional == 1) {
      lines = number(arg, UINT64_MAX);
      if (!lines || *lines == 0) return usage("LINES: not a positive number: " + arg);
      ++positional;
    } else {
      return usage("unexpected argument: " + arg);
    }
  }
  if (positional < 2) return usage("needs IMAGE and LINES");

  // The example core drives every field: Status and coprocessor 0 writes,
  // its register file's write enable, and its bus.
  constexpr unsigned kDrivesAll = 0x7;
  if (thrice_dpi_setup(image.c_str(), static_cast<unsigned int>(status), kDrivesAll, 0, 0, kStallCycles) != 0) {
    std::fprintf(stderr, "%s: %s\n", kTool, thrice_dpi_message());
    return 2;
  }
  if (message_path == "-") {
    message_file = stdout;
  } else if (!message_path.empty()) {
    message_file = std::fopen(message_path.c_str(), "wb");
    if (message_file == nullptr) {
      std::fprintf(stderr, "%s: %s: cannot open: %s\n", kTool, message_path.c_str(), std::strerror(errno));
      return 2;
    }
  }

  auto context = std::make_unique<VerilatedContext>();
  // The testbench stops by `result`; an assertion of its own still ends the
  // simulation cleanly rather than aborting the process.
  context->fatalOnError(false);
  auto top = std::make_unique<Vtb_top>(context.get());
  top->reset_status = static_cast<std::uint32_t>(status);
  top->plant = fault;
  top->bus_plant = bus_fault;
  top->irq_every = static_cast<std::uint32_t>(irq_every);
  top->rst = 1;
  top->clk = 0;
  top->eval();
  top->clk = 1;
  top->eval();
  top->clk = 0;
  top->rst = 0;
  top->eval();

  // The image prints a line every few hundred instructions; a core that
  // retires this many without one has stopped making progress.
  constexpr std::uint64_t kCyclesPerLineBudget = 1'000'000;
  std::uint64_t cycles = 0, last_line_at = 0, seen_lines = 0;
  int result = 0;
  while (message_lines < *lines && !context->gotFinish()) {
    // One time unit a half cycle, so that reports and waveforms agree.
    context->timeInc(1);
    top->clk = 1;
    top->eval();
    context->timeInc(1);
    top->clk = 0;
    top->eval();
    ++cycles;
    if (top->result != 0) {
      std::fprintf(stderr, "%s: %s", kTool, thrice_dpi_report());
      result = 1;
      break;
    }
    if (message_lines != seen_lines) seen_lines = message_lines, last_line_at = cycles;
    if (cycles - last_line_at > kCyclesPerLineBudget) {
      std::fprintf(stderr, "%s: no message line in %llu cycles after line %llu\n", kTool,
                   static_cast<unsigned long long>(kCyclesPerLineBudget), static_cast<unsigned long long>(seen_lines));
      result = 1;
      break;
    }
  }
  if (context->gotFinish() && result == 0) {
    std::fprintf(stderr, "%s: the testbench finished early: %s\n", kTool, thrice_dpi_message());
    result = 1;
  }
  if (result == 0 && thrice_dpi_finish() != 0) {
    std::fprintf(stderr, "%s: %s", kTool, thrice_dpi_report());
    result = 1;
  }
  top->final();
  if (message_file != nullptr) {
    if (std::fflush(message_file) != 0 || std::ferror(message_file) != 0) write_failed = true;
    if (message_file != stdout && std::fclose(message_file) != 0) write_failed = true;
  }
  if (write_failed) {
    std::fprintf(stderr, "%s: %s: write failed\n", kTool, message_path == "-" ? "stdout" : message_path.c_str());
    return 1;
  }
  if (result == 0) {
    std::fprintf(stderr, "%llu lines, %llu events lock-stepped, no difference\n",
                 static_cast<unsigned long long>(message_lines), thrice_dpi_checked());
  }
  thrice_dpi_close();
  return result;
}
