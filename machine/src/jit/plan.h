// Which guest instructions form a block and what each of its exits is,
// decided from the table of facts alone: nothing here knows the host. The
// emitter (x86_64.cpp) turns a plan into host code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "translator.h"

namespace thrice::jit {

constexpr std::size_t kMaxBlock = 64;  // guest instructions

// The translator's view of each operation, from the table of facts.
constexpr bool is_branch(Op op) { return facts(op).target != Target::None; }
// Branches the block goes on past when they are not taken.
constexpr bool conditional_branch(Op op) { return facts(op).target == Target::Offset; }
// What the table leaves to the interpreter never enters a block.
constexpr bool translated(Op op) { return facts(op).path == Path::Translated; }
constexpr unsigned access_length(Op op) { return facts(op).width; }
constexpr bool translated_access(Op op) {
  return translated(op) && facts(op).direction != AccessDirection::None;
}

struct Guest {
  std::uint32_t pc;
  Instruction insn;
  Op op;
  bool slot = false;  // it sits in the delay slot of the guest before it
  // A conditional branch whose slot writes neither register it tests (and
  // which links nothing), or a register jump whose slot does not write its
  // register (nor it its own link): decided after the slot from the
  // registers, with no outcome kept across the slot.
  bool decided_after_slot = false;
  // A load's or store's address when the block knows it: through $0, or
  // through a register the block itself set to a constant before it.
  std::optional<std::uint32_t> address;
};

// Whether the guest may write general register `reg`.
bool may_write(const Guest& g, unsigned reg);

// The general registers the guest reads, one bit each ($0 never set): what
// translated code must have at hand before the guest runs.
std::uint32_t reads(const Guest& g);

// The port a guest stores a byte to at a fixed address, if it does.
const Device* fixed_port(const Guest& g);

// Accesses through one base register that the block checks together: at
// the first, that [base + lo, base + hi] is plain RAM and base is aligned to
// `align`; the later ones then go unchecked.
struct AccessGroup {
  enum class Role : std::uint8_t { None, First, Later } role = Role::None;
  std::int32_t lo = 0;
  std::int32_t hi = 0;
  unsigned align = 1;
};

// How a block ends when it runs to its last guest.
enum class End : std::uint8_t {
  Next,      // on to the word after its last guest
  Jump,      // a jump to a fixed target (J, JAL), its slot done
  Register,  // a jump to a register's value (JR, JALR), its slot done
  Branch,    // a conditional branch, its slot done: its target, or past the slot
};

struct BlockPlan {
  std::vector<Guest> guests;
  std::vector<AccessGroup> groups;  // per guest
  End end = End::Next;
  std::uint64_t port_stores = 0;  // stores of a byte to a port at a fixed address

  std::uint32_t start() const { return guests.front().pc; }
  std::size_t length() const { return guests.size(); }
  // The branch that ends the block (End::Jump, Register, Branch).
  const Guest& last_branch() const { return guests[guests.size() - 2]; }
  // Where the block goes on when it runs to its end, for End::Next and
  // End::Jump; for End::Branch, where it goes when the branch is taken.
  std::uint32_t target() const;
  // Past the slot of the final conditional branch (End::Branch).
  std::uint32_t fall_through() const { return guests.back().pc + 4; }
};

// Reads the guest at a word for a plan: nothing when the block must stop
// before it (not RAM, a recurring fault, an operation left to the
// interpreter).
class GuestSource {
 public:
  virtual ~GuestSource() = default;
  virtual bool fetch(std::uint32_t pc, Guest& out) const = 0;
};

// The guests in a machine's memory, as its decoder sees them.
class MachineGuests final : public GuestSource {
 public:
  explicit MachineGuests(Machine& machine) : machine_(machine) {}
  bool fetch(std::uint32_t pc, Guest& out) const override;

 private:
  Machine& machine_;
};

// The block from `pc`: a straight run of guests. A conditional branch
// leaves it when taken and lets it go on after its delay slot when not; it
// ends after a jump and its slot, before a guest the source refuses (and
// before a branch whose slot it refuses or that holds a branch), or at
// kMaxBlock guests. Empty when there is nothing at pc to translate.
BlockPlan plan_block(const GuestSource& source, std::uint32_t pc);

}  // namespace thrice::jit
