// The built demo image on a Machine: booting it, recording its port
// streams, and calling one of its routines as a caller would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice::test {

// The registers the image's calling convention uses.
namespace mips_reg {
constexpr unsigned kV0 = 2;
constexpr unsigned kA0 = 4;
constexpr unsigned kGp = 28;
constexpr unsigned kSp = 29;
constexpr unsigned kRa = 31;
}  // namespace mips_reg

// The image at image_path(), loaded once; null when it was not built.
const LoadedImage* demo_image();

// A symbol's value; fails the test when the image has no such symbol.
std::uint32_t image_symbol(std::string_view name);

// The addresses a routine of the image covers, from its symbol's size.
struct Range {
  std::uint32_t begin = 0, end = 0;
  bool holds(std::uint32_t address) const { return address >= begin && address < end; }
};

Range routine_range(std::string_view name);

// A machine with the image loaded, at reset.
std::unique_ptr<Machine> boot(MachineConfig config = {});

// Keeps both port streams; stops the run at the `stop_at_lines`-th LF on the
// message port, 0 for never. Notes the number of each LF-storing
// instruction.
class Recorder final : public PortSink {
 public:
  explicit Recorder(const Machine& machine, std::uint64_t stop_at_lines = 0)
      : machine_(machine), stop_at_lines_(stop_at_lines) {}

  bool port_byte(Port port, std::uint8_t byte) override;

  std::string message;
  std::string console;
  std::vector<std::uint64_t> lf_at;

 private:
  const Machine& machine_;
  std::uint64_t stop_at_lines_;
};

// Runs until the recorder has seen its lines, at most `budget` instructions.
testing::AssertionResult run_lines(Machine& machine, Recorder& recorder, std::uint64_t budget,
                                   Observer* observer = nullptr);

// Counts the retired byte stores to each port.
class PortStoreCounter final : public Observer {
 public:
  void on_event(const Event& event) override;
  std::uint64_t message = 0;
  std::uint64_t console = 0;
};

// Calls routines of the image on one booted machine: a0 holds the argument,
// ra returns to idle_loop, where a breakpoint ends the call.
class RoutineCaller {
 public:
  struct Call {
    std::string message;
    std::string console;
    std::uint32_t v0 = 0;
    PortStoreCounter stores;
  };

  RoutineCaller();

  // Fails the test when the routine does not return or leaves sp moved.
  Call call(std::string_view routine, std::uint32_t a0);

  Machine& machine() { return *machine_; }

 private:
  std::unique_ptr<Machine> machine_;
  std::uint32_t idle_loop_ = 0;
};

// A fixture that skips its tests when the image was not built.
class OnBoard : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace thrice::test
