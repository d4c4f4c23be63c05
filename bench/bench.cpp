// The board's speed on a fixed workload: the demo image from reset for a
// fixed number of instructions, with no observer (the fast path), and again
// with an observer attached (the path that traces and statistics take).
//
//   thrice-bench [IMAGE] [INSTRUCTIONS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

#include "thrice/loader.h"
#include "thrice/machine.h"

namespace {

class CountingSink final : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port, std::uint8_t) override {
    ++bytes;
    return true;
  }
  std::uint64_t quiet_bytes() const override { return std::numeric_limits<std::uint64_t>::max(); }
  bool port_bytes(std::span<const thrice::PortByte> batch) override {
    bytes += batch.size();
    return true;
  }
  std::uint64_t bytes = 0;
};

class NullObserver final : public thrice::Observer {
 public:
  void on_event(const thrice::Event& event) override { last = event.count; }
  std::uint64_t last = 0;
};

void measure(const char* label, const thrice::LoadedImage& image, std::uint64_t instructions, bool observe) {
  thrice::Machine machine;
  thrice::load_into(machine, image);
  CountingSink sink;
  NullObserver observer;
  machine.set_sink(&sink);
  const auto start = std::chrono::steady_clock::now();
  machine.run(thrice::RunLimits{instructions, nullptr}, observe ? &observer : nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double done = static_cast<double>(machine.counters().instructions);
  std::printf("%-10s %12.0f instructions in %.3f s: %8.1f M instructions/s, %6.2f ns/instruction (%llu port bytes)\n",
              label, done, seconds, done / seconds / 1e6, seconds * 1e9 / done,
              static_cast<unsigned long long>(sink.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : THRICE_DEFAULT_IMAGE;
  const std::uint64_t instructions = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 400'000'000;
  try {
    const thrice::LoadedImage image = thrice::load_image_file(path);
    std::printf("workload: %s from reset, %llu instructions\n", path.c_str(),
                static_cast<unsigned long long>(instructions));
    measure("fast path", image, instructions, false);
    measure("observed", image, instructions / 4, true);
  } catch (const thrice::ImageError& e) {
    std::fprintf(stderr, "thrice-bench: %s\n", e.what());
    return 2;
  }
  return 0;
}
