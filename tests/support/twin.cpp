/*
 * Checks one engine against the other by replaying a run. TranslatorTwin takes a snapshot and an
 * event count from the starting machine; expect_same restores that snapshot into a fresh machine
 * set to Engine::Jit, runs it for the difference in event counts, and compares the text of
 * describe_state and the bytes of ram_bytes. Since each comparison builds its own machine,
 * expect_same can be called again as the stepped machine advances.
 */
#include "support/twin.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

#include "thrice/board.h"
#include "thrice/hex.h"
#include "thrice/trace.h"

namespace thrice::test {

namespace {
std::uint64_t events(const Machine& m) { return m.counters().instructions + m.counters().exceptions_total(); }

}  // namespace

std::vector<std::uint8_t> ram_bytes(const Machine& m) {
  // Every RAM byte but the message port's, which is no memory.
  std::vector<std::uint8_t> below(board::kMsgPort), above(board::kRamEnd - board::kMsgPort - 1);
  // Two reads leave out the one byte at kMsgPort, so past it an offset in the result is one lower
  // than the address.
  EXPECT_TRUE(m.read_memory(0, below));
  EXPECT_TRUE(m.read_memory(board::kMsgPort + 1, above));
  below.insert(below.end(), above.begin(), above.end());
  return below;
}

std::string describe_state(const Machine& m) {
  std::ostringstream out;
  out << std::hex << "pc=" << m.pc() << " slot=" << m.in_delay_slot() << " hi=" << m.hi() << " lo=" << m.lo()
      << " irq=" << m.interrupt_pending();
  // Starts at 1 because r0 reads as zero on MIPS.
  for (unsigned r = 1; r < 32; ++r) out << " r" << std::dec << r << '=' << std::hex << m.reg(r);
  for (unsigned c : {cop0::kBadVAddr, cop0::kStatus, cop0::kCause, cop0::kEpc}) {
    out << " c" << std::dec << c << '=' << std::hex << m.cop0(c);
  }
  out << std::dec << " count=" << m.counters().instructions;
  for (ExcCode code : kExcCodes) {
    out << ' ' << exc_name(code) << '=' << m.counters().exceptions[static_cast<std::size_t>(code)];
  }
  return out.str();
}

std::string hex8(std::uint32_t value) {
  std::string text;
  append_hex(text, value, 8);
  return text;
}

std::string event_where(const Event& e) {
  return "count " + std::to_string(e.count) + " pc " + hex8(e.pc) +
         (e.kind == Event::Kind::Exception ? " exception " + std::string(exc_name(e.exc)) + " at insn " : " insn ") +
         hex8(e.word) + " (" + disassemble(e.word, e.pc).text() + ")";
}

TranslatorTwin::TranslatorTwin(const Machine& start)
    : config_(start.config()), start_(start.snapshot()), start_events_(events(start)) {
  config_.engine = Engine::Jit;
}

void TranslatorTwin::expect_same(const Machine& stepped) const {
  Machine twin(config_);
  twin.restore(start_);
  const std::uint64_t n = events(stepped) - start_events_;
  // The first limit is at its maximum, which leaves n to end the run; with no events taken, the
  // restored start itself is compared.
  if (n != 0) twin.run(RunLimits{std::numeric_limits<std::uint64_t>::max(), nullptr, n});
  EXPECT_EQ(describe_state(twin), describe_state(stepped)) << "the translator (first) against the interpreter after "
                                                           << n << " events";
  // Compared as a plain bool, so a failure does not print the contents of RAM.
  EXPECT_TRUE(ram_bytes(twin) == ram_bytes(stepped)) << "RAM differs between the translator and the interpreter";
}

}  // namespace thrice::test
