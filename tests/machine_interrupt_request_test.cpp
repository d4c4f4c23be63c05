// Machine::request_interrupt: the line raised from outside the configured
// schedule, as a co-simulated core's environment raises it.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/paths.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

// Loads a program image into a machine and raises its interrupt line by hand partway through a
// run. The helper's reset status decides whether interrupts start enabled, so the request is
// either taken on the next step or stays pending until Status changes.
Machine loaded(std::uint32_t reset_status) {
  MachineConfig config;
  config.reset_status = reset_status;
  Machine m(config);
  load_into(m, load_image_file(test::image_path()));
  return m;
}

TEST(InterruptRequest, TakenAtTheNextBoundaryWhenEnabled) {
  Machine m = loaded(cop0::kStatusIEc);
  m.run_to(200);
  const std::uint32_t victim = m.pc();
  m.request_interrupt();
  EXPECT_TRUE(m.interrupt_pending());
  EXPECT_NE(m.cop0(cop0::kCause) & cop0::kCauseIP2, 0u);
  const Event e = m.step();
  EXPECT_EQ(e.kind, Event::Kind::Exception);
  EXPECT_EQ(e.exc, ExcCode::Int);
  EXPECT_EQ(e.count, 200u);
  EXPECT_EQ(e.pc, victim);
  EXPECT_FALSE(m.interrupt_pending());
}

TEST(InterruptRequest, WaitsWhileDisabledAndTheFastPathTakesIt) {
  Machine m = loaded(0);
  m.run_to(200);
  m.request_interrupt();
  m.request_interrupt();  // merges with the one pending
  m.run_to(400);
  EXPECT_TRUE(m.interrupt_pending());
  EXPECT_EQ(m.counters().interrupts(), 0u);
  m.set_cop0(cop0::kStatus, cop0::kStatusIEc);
  // Taking the interrupt retires nothing, so the run to 401 covers the exception and then one
  // instruction. The two merged requests count as one interrupt.
  m.run_to(401);
  EXPECT_EQ(m.counters().interrupts(), 1u);
  EXPECT_FALSE(m.interrupt_pending());
}

}  // namespace
}  // namespace thrice
