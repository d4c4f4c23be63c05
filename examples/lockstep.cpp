// Lock-step comparison of two machines, the way a testbench compares a core
// under test with the board: step both, compare each retirement record, and
// stop at the first difference. With PLANT, the second machine takes an
// interrupt after that many instructions, to show what a divergence report
// looks like. The example also takes a snapshot and shows that a restored
// machine retraces its steps exactly.
//
//   thrice-lockstep [IMAGE [STEPS [PLANT]]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : THRICE_DEFAULT_IMAGE;
  const std::uint64_t steps = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 100000;
  thrice::LoadedImage image;
  try {
    image = thrice::load_image_file(path);
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "thrice-lockstep: %s\n", e.what());
    return 2;
  }

  // The reference, and a "core under test" built the same way, unless an
  // interrupt is planted in it (with interrupts enabled from reset).
  thrice::MachineConfig core_config;
  if (argc > 3) {
    core_config.reset_status = thrice::cop0::kStatusIEc;
    core_config.irq_at = {std::strtoull(argv[3], nullptr, 0)};
  }
  thrice::Machine reference;
  thrice::Machine core(core_config);
  thrice::load_into(reference, image);
  thrice::load_into(core, image);

  // A snapshot after 1000 steps, replayed later to show it is exact.
  reference.run_to(1000);
  core.run_to(1000);
  const thrice::Machine::Snapshot saved = reference.snapshot();
  std::vector<thrice::Event> first_run;
  for (int i = 0; i < 50; ++i) first_run.push_back(reference.step());
  reference.restore(saved);
  for (const thrice::Event& expected : first_run) {
    if (reference.step() != expected) {
      std::printf("snapshot replay differs at %s\n", thrice::format_trace_line(expected).c_str());
      return 1;
    }
  }
  std::printf("snapshot replay: 50 steps identical\n");
  reference.restore(saved);

  for (std::uint64_t i = 0; i < steps; ++i) {
    const thrice::Event want = reference.step();
    const thrice::Event got = core.step();
    if (want != got) {
      std::printf("divergence at event %llu after the snapshot:\n  reference: %s\n  core:      %s\n",
                  static_cast<unsigned long long>(i + 1), thrice::format_trace_line(want).c_str(),
                  thrice::format_trace_line(got).c_str());
      return 1;
    }
  }
  std::printf("%llu steps in lock-step, no difference\n", static_cast<unsigned long long>(steps));
  return 0;
}
