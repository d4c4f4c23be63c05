// Block planning: which guests form a block, how it ends, which accesses
// it checks together and which branches it decides after their slots.
#include "plan.h"

#include <algorithm>
#include <array>
#include <limits>

namespace thrice::jit {

bool may_write(const Guest& g, unsigned reg) {
  switch (facts(g.op).writes) {
    case Writes::None: return false;
    case Writes::Rd: return reg == g.insn.rd();
    case Writes::Rt: return reg == g.insn.rt();
    case Writes::Ra: return reg == kLinkRegister;
  }
  return true;
}

std::uint32_t reads(const Guest& g) {
  const OperandReads r = operand_reads(g.op);
  const std::uint32_t mask = (r.rs ? 1u << g.insn.rs() : 0u) | (r.rt ? 1u << g.insn.rt() : 0u);
  return mask & ~1u;
}

const Device* fixed_port(const Guest& g) {
  if (g.op != Op::Sb || !g.address) return nullptr;
  return Bus::store_device(*g.address, kStoreByte);
}

bool MachineGuests::fetch(std::uint32_t pc, Guest& out) const {
  if (!Bus::is_ram(pc, 4) || Access::recurring(machine_, pc)) return false;
  std::uint32_t word = 0;
  Access::state(machine_).bus.fetch(pc, word);
  const Op op = decode(word);
  if (!translated(op)) return false;
  out = Guest{};
  out.pc = pc;
  out.insn = Instruction(word);
  out.op = op;
  return true;
}

std::uint32_t BlockPlan::target() const {
  switch (end) {
    case End::Next: return guests.back().pc + 4;
    case End::Jump: return last_branch().insn.jump_target(last_branch().pc);
    case End::Branch: return last_branch().insn.branch_target(last_branch().pc);
    case End::Register: break;  // known only when the block runs
  }
  return 0;
}

namespace {

// Two or more accesses through the same base register, with no write to it
// between them, and each offset a multiple of its length, form a group.
std::vector<AccessGroup> plan_access_groups(const std::vector<Guest>& guests) {
  std::vector<AccessGroup> groups(guests.size());
  for (std::size_t i = 0; i < guests.size(); ++i) {
    const Guest& first = guests[i];
    const unsigned base = first.insn.rs();
    if (groups[i].role != AccessGroup::Role::None || !translated_access(first.op) || first.address) continue;
    std::vector<std::size_t> members;
    AccessGroup group;
    group.lo = std::numeric_limits<std::int32_t>::max();
    group.hi = std::numeric_limits<std::int32_t>::min();
    for (std::size_t j = i; j < guests.size(); ++j) {
      const Guest& g = guests[j];
      const unsigned length = access_length(g.op);
      const std::int32_t imm = g.insn.imm_signed();
      if (translated_access(g.op) && !g.address && g.insn.rs() == base && groups[j].role == AccessGroup::Role::None &&
          imm % static_cast<std::int32_t>(length) == 0) {
        members.push_back(j);
        group.lo = std::min(group.lo, imm);
        group.hi = std::max(group.hi, imm + static_cast<std::int32_t>(length) - 1);
        group.align = std::max(group.align, length);
      }
      if (may_write(g, base)) break;
    }
    if (members.size() < 2) continue;
    for (std::size_t j : members) {
      groups[j] = group;
      groups[j].role = j == members.front() ? AccessGroup::Role::First : AccessGroup::Role::Later;
    }
  }
  return groups;
}

bool decided_after_slot(const Guest& branch, const Guest& slot) {
  if (facts(branch.op).target == Target::Register) {
    const unsigned rs = branch.insn.rs();
    return !may_write(slot, rs) && !(branch.op == Op::Jalr && branch.insn.rd() == rs);
  }
  if (!conditional_branch(branch.op) || branch.op == Op::Bltzal || branch.op == Op::Bgezal) return false;
  const unsigned rs = branch.insn.rs(), rt = branch.insn.rt();
  const bool against_rt = branch.op == Op::Beq || branch.op == Op::Bne;
  return !(rs != 0 && may_write(slot, rs)) && !(against_rt && rt != 0 && may_write(slot, rt));
}

}  // namespace

// The constants the block puts in registers, guest by guest: what LUI,
// and ORI, XORI or ADDIU from $0 or from a register already known, leave;
// any other write makes its register unknown again.
class Constants {
 public:
  std::optional<std::uint32_t> of(unsigned reg) const {
    if (reg == 0) return 0;
    if ((known_ >> reg & 1) == 0) return std::nullopt;
    return values_[reg];
  }
  // Notes the guest's address, if known, then what it leaves.
  void step(Guest& g) {
    const Instruction insn = g.insn;
    if (facts(g.op).direction != AccessDirection::None) {
      if (const auto base = of(insn.rs())) g.address = *base + static_cast<std::uint32_t>(insn.imm_signed());
    }
    std::optional<std::uint32_t> result;
    switch (g.op) {
      case Op::Lui: result = insn.imm() << 16; break;
      case Op::Ori:
        if (const auto a = of(insn.rs())) result = *a | insn.imm();
        break;
      case Op::Xori:
        if (const auto a = of(insn.rs())) result = *a ^ insn.imm();
        break;
      case Op::Addiu:
        if (const auto a = of(insn.rs())) result = *a + static_cast<std::uint32_t>(insn.imm_signed());
        break;
      default: break;
    }
    for (unsigned reg = 1; reg < 32; ++reg) {
      if (!may_write(g, reg)) continue;
      known_ &= ~(1u << reg);
      if (result) {
        known_ |= 1u << reg;
        values_[reg] = *result;
      }
    }
  }

 private:
  std::uint32_t known_ = 0;
  std::array<std::uint32_t, 32> values_{};
};

BlockPlan plan_block(const GuestSource& source, std::uint32_t pc) {
  BlockPlan plan;
  std::vector<Guest>& guests = plan.guests;
  for (std::uint32_t a = pc; guests.size() < kMaxBlock; a += 4) {
    Guest guest{};
    if (!source.fetch(a, guest)) break;
    if (is_branch(guest.op)) {
      Guest slot{};
      if (!source.fetch(a + 4, slot) || is_branch(slot.op) || guests.size() + 2 > kMaxBlock) break;
      slot.slot = true;
      guest.decided_after_slot = decided_after_slot(guest, slot);
      guests.push_back(guest);
      guests.push_back(slot);
      if (!conditional_branch(guest.op)) break;
      a += 4;
      continue;
    }
    guests.push_back(guest);
  }
  if (guests.empty()) return plan;
  Constants constants;
  for (Guest& g : guests) constants.step(g);
  if (guests.back().slot) {
    switch (facts(plan.last_branch().op).target) {
      case Target::None:  // never: only a branch has a slot
      case Target::Region: plan.end = End::Jump; break;
      case Target::Register: plan.end = End::Register; break;
      case Target::Offset: plan.end = End::Branch; break;
    }
  }
  plan.groups = plan_access_groups(guests);
  plan.port_stores = static_cast<std::uint64_t>(
      std::count_if(guests.begin(), guests.end(), [](const Guest& g) { return fixed_port(g) != nullptr; }));
  return plan;
}

}  // namespace thrice::jit
