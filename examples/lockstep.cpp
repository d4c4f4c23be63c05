// Lock-step comparison of two machines, the way a testbench compares a core
// under test with the board: both start from reset, both step, each event
// is compared, and the run stops at the first difference, reporting the
// event where it happens. With PLANT, the second machine (the "core") takes
// an interrupt when its count reaches PLANT, with interrupts enabled from
// reset, to show what a divergence report looks like; the comparison then
// runs STEPS events beyond PLANT, so the planted difference always falls
// inside it. The example also shows that a restored snapshot retraces its
// steps exactly.
//
//   thrice-lockstep [IMAGE [STEPS [PLANT]]]
//
// Exit status: 0 no difference, 1 a difference, 2 a bad argument or image.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace {

int bad_argument(const std::string& what) {
  std::fprintf(stderr, "thrice-lockstep: %s (usage: thrice-lockstep [IMAGE [STEPS [PLANT]]])\n", what.c_str());
  return 2;
}

// A count: decimal or 0x hexadecimal, nothing else.
std::optional<std::uint64_t> count(const char* text) {
  if (text[0] < '0' || text[0] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: thrice-lockstep [IMAGE [STEPS [PLANT]]]\n"
          "Steps two machines on IMAGE (default: the demo image) in lock-step for STEPS events (default 100000)\n"
          "and stops at the first event that differs. With PLANT, the second machine takes an interrupt when\n"
          "its count reaches PLANT (interrupts enabled from reset) and the run goes STEPS events beyond it.\n"
          "Exit status: 0 no difference, 1 a difference, 2 a bad argument or image.\n");
      return 0;
    }
    // An option is no image name: say so rather than try to open it (a
    // negative count is refused as a count below).
    if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
      return bad_argument("unknown option: " + arg);
    }
  }
  if (argc > 4) return bad_argument("too many arguments");
  const std::string path = argc > 1 ? argv[1] : THRICE_DEFAULT_IMAGE;
  std::uint64_t steps = 100000;
  if (argc > 2) {
    const auto n = count(argv[2]);
    if (!n || *n == 0) return bad_argument(std::string("STEPS: not a positive count: ") + argv[2]);
    steps = *n;
  }
  std::optional<std::uint64_t> plant;
  if (argc > 3) {
    plant = count(argv[3]);
    if (!plant || *plant == 0) return bad_argument(std::string("PLANT: not a positive count: ") + argv[3]);
    if (*plant > UINT64_MAX - steps) return bad_argument(std::string("PLANT: too large: ") + argv[3]);
  }

  thrice::LoadedImage image;
  try {
    image = thrice::load_image_file(path);
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "thrice-lockstep: %s\n", e.what());
    return 2;
  }

  // The reference, and a "core under test" built the same way, unless an
  // interrupt is planted in it.
  thrice::MachineConfig core_config;
  if (plant) {
    core_config.reset_status = thrice::cop0::kStatusIEc;
    core_config.irq_at = {*plant};
  }
  thrice::Machine reference;
  thrice::Machine core(core_config);
  thrice::load_into(reference, image);
  thrice::load_into(core, image);

  // Lines as `thrice run --trace` writes them, so a report diffs against a
  // trace: the image's symbols on branch and jump targets, and the Status
  // that an exception entry or RFE left in the machine that took it.
  const auto line = [&image](const thrice::Event& event, const thrice::Machine& machine) {
    thrice::TraceContext context;
    context.label = [&image](std::uint32_t address) -> std::string {
      const thrice::Symbol* symbol = image.symbol_at(address);
      if (symbol == nullptr) return {};
      if (symbol->value == address) return symbol->name;
      char offset[16];
      std::snprintf(offset, sizeof offset, "+0x%x", address - symbol->value);
      return symbol->name + offset;
    };
    if (event.kind == thrice::Event::Kind::Exception || event.op == thrice::Op::Rfe) {
      context.status = machine.cop0(thrice::cop0::kStatus);
    }
    return thrice::format_trace_line(event, context);
  };

  // A snapshot at reset, replayed to show it is exact.
  const thrice::Machine::Snapshot saved = reference.snapshot();
  std::vector<thrice::Event> first_run;
  for (int i = 0; i < 50; ++i) first_run.push_back(reference.step());
  reference.restore(saved);
  for (const thrice::Event& expected : first_run) {
    if (reference.step() != expected) {
      std::printf("snapshot replay differs at %s\n", line(expected, reference).c_str());
      return 1;
    }
  }
  std::printf("snapshot replay: %zu steps identical\n", first_run.size());
  reference.restore(saved);

  // From reset, every event compared.
  const std::uint64_t events = steps + plant.value_or(0);
  for (std::uint64_t i = 1; i <= events; ++i) {
    const thrice::Event want = reference.step();
    const thrice::Event got = core.step();
    if (want != got) {
      const std::uint64_t retired_before = want.kind == thrice::Event::Kind::Retired ? want.count - 1 : want.count;
      std::printf("first difference at event %llu, %llu instructions retired before it:\n  reference: %s\n"
                  "  core:      %s\n",
                  static_cast<unsigned long long>(i), static_cast<unsigned long long>(retired_before),
                  line(want, reference).c_str(), line(got, core).c_str());
      return 1;
    }
  }
  std::printf("%llu steps in lock-step, no difference\n", static_cast<unsigned long long>(events));
  return 0;
}
