// The example core on its own, with no model beside it, as it would run on
// an FPGA with a terminal on the message port:
//
//   thrice-core-run IMAGE LINES [--status VALUE] [--irq-every N] [--fault NAME]
//
// Runs until the core has stored LINES LF bytes on the message port,
// writing every message-port byte to stdout as it is stored. Exit status:
// 0 when the lines were reached, 1 when the core stored no LF for a
// million cycles (a hung or lost core), 2 for bad arguments or a bad image.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Vfree_top.h"
#include "thrice/loader.h"
#include "verilated.h"

namespace {

constexpr const char* kTool = "thrice-core-run";

// The faults mips1_core_pkg::fault_e can plant, by name (the same names as
// thrice-core-sim's).
constexpr std::string_view kFaults[] = {
    "none",          "delay-slot-skipped", "lb-zero-extends",         "link-off-by-four", "epc-ignores-delay-slot",
    "sra-as-srl",    "sltu-signed",        "mult-unsigned",           "srlv-unmasked",    "div-remainder-sign",
    "jalr-links-ra", "bltzal-links-when-taken", "badvaddr-unset",     "rfe-pops-twice",   "mtc0-status-low-half",
    "sub-no-overflow", "port-byte-twice",
};

std::vector<std::uint8_t> memory;
std::uint64_t message_lines = 0;

int usage(const std::string& what) {
  std::fprintf(stderr, "%s: %s (usage: %s IMAGE LINES [--status VALUE] [--irq-every N] [--fault NAME])\n", kTool,
               what.c_str(), kTool);
  return 2;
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

extern "C" unsigned int free_image_word(unsigned int address) {
  std::uint32_t word = 0;
  for (unsigned i = 0; i < 4; ++i) {
    word <<= 8;
    if (address + i < memory.size()) word |= memory[address + i];
  }
  return word;
}

extern "C" void free_port_byte(unsigned int port, unsigned int value) {
  if (port != 0) return;
  std::fputc(static_cast<unsigned char>(value), stdout);
  if (value == '\n') ++message_lines;
}

int main(int argc, char** argv) {
  std::string image;
  std::optional<std::uint64_t> lines;
  std::uint64_t status = 0, irq_every = 0;
  unsigned fault = 0;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--status" || arg == "--irq-every" || arg == "--fault") {
      if (i + 1 >= argc) return usage(arg + ": needs a value");
      const std::string v = argv[++i];
      if (arg == "--fault") {
        bool found = false;
        for (unsigned f = 0; f < std::size(kFaults); ++f) {
          if (kFaults[f] == v) fault = f, found = true;
        }
        if (!found) return usage("--fault: no such fault: " + v);
        continue;
      }
      const auto n = number(v, UINT32_MAX);
      if (!n) return usage(arg + ": not a 32-bit number: " + v);
      (arg == "--status" ? status : irq_every) = *n;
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
  try {
    const thrice::LoadedImage loaded = thrice::load_image_file(image);
    memory = loaded.memory(static_cast<std::uint32_t>(loaded.end()));
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "%s: %s\n", kTool, e.what());
    return 2;
  }

  auto context = std::make_unique<VerilatedContext>();
  auto top = std::make_unique<Vfree_top>(context.get());
  top->reset_status = static_cast<std::uint32_t>(status);
  top->plant = fault;
  top->irq_every = static_cast<std::uint32_t>(irq_every);
  top->rst = 1;
  top->clk = 0;
  top->eval();
  top->clk = 1;
  top->eval();
  top->clk = 0;
  top->rst = 0;
  top->eval();

  constexpr std::uint64_t kCyclesPerLineBudget = 1'000'000;
  std::uint64_t cycles = 0, last_line_at = 0, seen_lines = 0;
  int result = 0;
  while (message_lines < *lines) {
    top->clk = 1;
    top->eval();
    top->clk = 0;
    top->eval();
    ++cycles;
    if (message_lines != seen_lines) seen_lines = message_lines, last_line_at = cycles;
    if (cycles - last_line_at > kCyclesPerLineBudget) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: no message line in %llu cycles after line %llu\n", kTool,
                   static_cast<unsigned long long>(kCyclesPerLineBudget), static_cast<unsigned long long>(seen_lines));
      result = 1;
      break;
    }
  }
  top->final();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: stdout: write failed\n", kTool);
    return 1;
  }
  return result;
}
