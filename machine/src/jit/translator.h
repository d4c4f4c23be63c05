// The seam between the machine and its translator of guest blocks to host
// code. The machine keeps every rule; translated code takes only the cases
// it can take exactly as the interpreter would and hands every other
// instruction back to the interpreter, with the state written back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "thrice/machine.h"

namespace thrice::jit {

enum class Exit : std::uint8_t {
  Ran,        // blocks ran; the machine goes on from its state
  Interpret,  // the interpreter takes the next instruction
};

class Translator {
 public:
  virtual ~Translator() = default;
  // Runs translated blocks from the machine's pc while each ends at or
  // before the retired count `horizon`.
  virtual Exit run(std::uint64_t horizon) = 0;
  // Drops every block that covers the RAM word with this index.
  virtual void invalidate_word(std::uint32_t word) = 0;
  virtual void flush() = 0;
  // Blocks translated since the translator was made.
  virtual std::uint64_t blocks_made() const = 0;
  // Counting on: every block made from now on counts how often each of its
  // exits is taken (switching drops the blocks made so far). The counts
  // by operation of every block made since, added to `counts`.
  virtual void set_counting(bool on) = 0;
  virtual void add_operation_counts(std::array<std::uint64_t, kOpCount>& counts) const = 0;
};

bool translator_built();
// Null when this build has no translator.
std::unique_ptr<Translator> make_translator(Machine& machine);

// What the translator may touch inside the machine.
struct Access {
  using State = Machine::State;
  using PortBuffer = Machine::PortBuffer;
  static constexpr std::size_t kGpr = offsetof(State, gpr);
  static constexpr std::size_t kHi = offsetof(State, hi);
  static constexpr std::size_t kLo = offsetof(State, lo);
  static constexpr std::size_t kPc = offsetof(State, pc);
  static constexpr std::size_t kNpc = offsetof(State, npc);
  static constexpr std::size_t kDelaySlot = offsetof(State, delay_slot);
  static constexpr std::size_t kCount = offsetof(State, counters) + offsetof(Counters, instructions);
  static constexpr std::size_t kPortLength = offsetof(PortBuffer, length);
  static constexpr std::size_t kPortQuiet = offsetof(PortBuffer, quiet);
  static constexpr std::size_t kPortBytes = offsetof(PortBuffer, bytes);
  static constexpr std::size_t kPortConsole = offsetof(PortBuffer, console);
  static constexpr std::size_t kPortText = offsetof(PortBuffer, text);
  static constexpr std::uint8_t kWordTranslated = Machine::kWordTranslated;

  static State& state(Machine& m) { return m.state_; }
  static PortBuffer& ports(Machine& m) { return m.ports_; }
  static std::uint8_t* code_words(Machine& m) { return m.code_words_.data(); }
  // A word the translator must leave to the interpreter: one with a
  // recurring fault, or a load the load delay applies to.
  static bool recurring(Machine& m, std::uint32_t pc) {
    return m.decode_cache_[pc >> 2].recurring || (m.config_.load_delay && m.load_delay_matters(pc));
  }
  static bool port_out(Machine& m, Port port, std::uint8_t byte) { return m.port_out(port, byte); }
  static void stop_for_sink(Machine& m) { m.stop_for_sink(); }
  static void invalidate(Machine& m, std::uint32_t address, std::uint32_t length) { m.invalidate(address, length); }
};

static_assert(std::is_standard_layout_v<Access::State> && std::is_standard_layout_v<Access::PortBuffer>);

}  // namespace thrice::jit
