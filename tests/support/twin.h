// The per-instruction tables step the interpreter one event at a time; a
// twin runs the same start on the translator, in one run() limited to the
// same number of events, so that translated code executes the row's
// instructions, and its whole state must then equal the interpreter's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "thrice/machine.h"

namespace thrice::test {

class TranslatorTwin {
 public:
  // Remembers the machine as it is before the steps.
  explicit TranslatorTwin(const Machine& start);
  // Runs the translator from that start for as many events as `stepped`
  // has taken since, and fails the test where the states differ.
  void expect_same(const Machine& stepped) const;

 private:
  MachineConfig config_;
  Machine::Snapshot start_;
  std::uint64_t start_events_;
};

// The state a program can see, as text: pc, delay slot, registers, HI/LO,
// coprocessor 0 and the counters.
std::string describe_state(const Machine& m);

// "00000ff0": a word as the lock-step reports print it.
std::string hex8(std::uint32_t value);

// "count 40 pc 00000118 insn a1020000 (sb v0,0(t0))", or for an exception
// "... exception AdEL at insn ...": an event as a lock-step report names it.
std::string event_where(const Event& e);

// RAM as one value: every byte but the message port's, which is no memory.
std::vector<std::uint8_t> ram_bytes(const Machine& m);

}  // namespace thrice::test
