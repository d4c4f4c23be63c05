/*
 * Loads the demo image once per process and runs it on Machines for tests. Port output reaches a
 * Recorder as the machine's sink, which can end a run after a set number of lines, while an
 * Observer sees retired stores separately. RoutineCaller keeps one booted machine and enters
 * routines directly by setting registers and the program counter. Apart from the load itself and
 * the fixture, the helpers dereference the image, so a test must first know that it exists.
 */
#include "support/image_board.h"

#include <filesystem>
#include <optional>

#include "support/paths.h"
#include "thrice/board.h"

namespace thrice::test {

const LoadedImage* demo_image() {
  // A missing file is remembered as null for the rest of the process. If loading throws, the
  // static stays uninitialised and the next call tries again.
  static const std::optional<LoadedImage> image = []() -> std::optional<LoadedImage> {
    if (!std::filesystem::exists(image_path())) return std::nullopt;
    return load_image_file(image_path());
  }();
  return image ? &*image : nullptr;
}

std::uint32_t image_symbol(std::string_view name) {
  const auto value = demo_image()->symbol(name);
  EXPECT_TRUE(value) << "the image has no symbol " << name;
  return value.value_or(0);
}

Range routine_range(std::string_view name) {
  for (const Symbol& s : demo_image()->symbols) {
    // The end is exclusive; a symbol of size 0 gives a range that holds no address.
    if (s.name == name) return {s.value, s.value + s.size};
  }
  ADD_FAILURE() << "the image has no symbol " << name;
  return {};
}

std::unique_ptr<Machine> boot(MachineConfig config) {
  auto machine = std::make_unique<Machine>(std::move(config));
  load_into(*machine, *demo_image());
  return machine;
}

bool Recorder::port_byte(Port port, std::uint8_t byte) {
  if (port == Port::Console) {
    console.push_back(static_cast<char>(byte));
    return true;
  }
  message.push_back(static_cast<char>(byte));
  if (byte != '\n') return true;
  // The storing instruction retires after this call.
  lf_at.push_back(machine_.counters().instructions + 1);
  // Returning false asks the machine to stop. With a limit of 2, the first LF gives 1 < 2 and goes
  // on, the second ends the run.
  return stop_at_lines_ == 0 || lf_at.size() < stop_at_lines_;
}

testing::AssertionResult run_lines(Machine& machine, Recorder& recorder, std::uint64_t budget, Observer* observer) {
  machine.set_sink(&recorder);
  // The limit is an absolute instruction count, so the budget is added to what has already run.
  // The sink stays attached afterwards, so the recorder must outlive any further run.
  const StopReason reason = machine.run(RunLimits{machine.counters().instructions + budget, nullptr}, observer);
  if (reason == StopReason::SinkStop) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "stopped by " << stop_reason_name(reason) << " after "
                                     << machine.counters().instructions << " instructions with "
                                     << recorder.lf_at.size() << " lines";
}

void PortStoreCounter::on_event(const Event& event) {
  if (event.kind != Event::Kind::Retired || !event.stored) return;
  if (event.store_address == board::kMsgPort) ++message;
  if (event.store_address == board::kConsolePort) ++console;
}

RoutineCaller::RoutineCaller() : machine_(boot()), idle_loop_(image_symbol("idle_loop")) {
  machine_->add_breakpoint(idle_loop_);
}

// Memory and the registers not set here carry over from earlier calls, since the machine is not
// booted again.
RoutineCaller::Call RoutineCaller::call(std::string_view routine, std::uint32_t a0) {
  Call result;
  Recorder recorder(*machine_);
  machine_->set_sink(&recorder);
  machine_->set_reg(mips_reg::kA0, a0);
  // A recognisable value, so a routine that never writes v0 does not appear to return a leftover
  // result.
  machine_->set_reg(mips_reg::kV0, 0xDEADBEEF);
  machine_->set_reg(mips_reg::kRa, idle_loop_);
  machine_->set_reg(mips_reg::kSp, board::kStackTop);
  machine_->set_pc(image_symbol(routine));
  const StopReason reason =
      machine_->run(RunLimits{machine_->counters().instructions + 100'000, nullptr}, &result.stores);
  EXPECT_EQ(reason, StopReason::Breakpoint) << routine << "(" << a0 << ") did not return";
  EXPECT_EQ(machine_->reg(mips_reg::kSp), board::kStackTop) << routine << " did not restore sp";
  // The recorder is local to this call; detaching it keeps the machine from holding a dangling
  // pointer.
  machine_->set_sink(nullptr);
  result.message = std::move(recorder.message);
  result.console = std::move(recorder.console);
  result.v0 = machine_->reg(mips_reg::kV0);
  return result;
}

void OnBoard::SetUp() {
  if (demo_image() == nullptr) GTEST_SKIP() << "no image at " << image_path();
}

}  // namespace thrice::test
