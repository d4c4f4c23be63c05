// The interpreter: one instruction from fetch to retirement, the
// reference for every rule the translator follows. Included by the run loop
// alone (run.cpp), so that the compiler builds each step into the loop that
// makes it.
#pragma once

#include <algorithm>

#include "semantics.h"
#include "thrice/bytes.h"
#include "thrice/machine.h"

namespace thrice {

namespace interpreter {
constexpr std::uint32_t kKernelSegment = 0x80000000;  // user mode may not touch addresses with bit 31 set
// MFHI and MFLO: the two instructions after them must not write the
// register they read.
constexpr std::uint8_t kHiLoWindow = 2;
// A branch or jump that links and reads a register may read the one it
// links into (hazards.cpp): one bit per op.
static_assert(kOpCount <= 64);
constexpr std::uint64_t kHazardOnItsOwn = [] {
  std::uint64_t ops = 0;
  for (std::size_t i = 0; i < kOpCount; ++i) {
    if (links(static_cast<Op>(i)) && operand_reads(static_cast<Op>(i)).rs) ops |= std::uint64_t{1} << i;
  }
  return ops;
}();
}  // namespace interpreter

// What a retired instruction leaves for the next ones: the MFHI and MFLO
// windows move on, and a load or MFC0 leaves its register pending.
[[gnu::always_inline]] inline void Machine::track_retired(Instruction insn, Op op, std::uint32_t pc,
                                                         std::uint32_t old_value) {
  Pipeline& p = state_.pipeline;
  for (std::uint8_t& left : p.hilo_window) {
    if (left != 0) --left;
  }
  if (op == Op::Mfhi || op == Op::Mflo) {
    const unsigned which = op == Op::Mfhi ? 0 : 1;
    p.hilo_window[which] = interpreter::kHiLoWindow;
    p.hilo_pc[which] = pc;
    p.hilo_word[which] = insn.word();
  }
  const bool load = facts(op).kind == OpKind::Load;
  // A load into $0 loads nothing.
  if ((load || op == Op::Mfc0) && insn.rt() != 0) {
    p.load_reg = static_cast<std::uint8_t>(insn.rt());
    p.load_forwards = load;
    p.load_old = old_value;
    p.load_pc = pc;
    p.load_word = insn.word();
  } else {
    p.load_reg = 0;
  }
  p.last_pc = pc;
  p.last_word = insn.word();
}

template <bool kObserved, bool kTracked>
[[gnu::always_inline]] inline Machine::Outcome Machine::instruction(Event* event, bool skip_breakpoint) {
  State& s = state_;
  if constexpr (kObserved) {
    if (!skip_breakpoint && std::find(breakpoints_.begin(), breakpoints_.end(), s.pc) != breakpoints_.end()) {
      return Outcome::Breakpoint;
    }
  }

  const std::uint32_t pc = s.pc;
  // Only aligned RAM words are ever decoded, so a valid entry has passed
  // the fetch checks already.
  Decoded* entry = pc < board::kRamEnd ? &decode_cache_[pc >> 2] : nullptr;
  if (entry == nullptr || (pc & 3) != 0 || !entry->valid) [[unlikely]] {
    if ((pc & 3) != 0 || (!kernel_mode() && (pc & interpreter::kKernelSegment))) {
      take_exception(ExcCode::AdEL, pc, 0, event);
      return Outcome::Exception;
    }
    if (!Bus::is_ram(pc, 4)) {
      take_exception(ExcCode::IBE, std::nullopt, 0, event);
      return Outcome::Exception;
    }
    s.bus.fetch(pc, entry->word);
    entry->op = decode(entry->word);
    entry->valid = true;
    code_words_[pc >> 2] |= kWordDecoded;
  }
  const Decoded& d = *entry;
  if constexpr (kObserved) {
    event->word = d.word;
    event->op = d.op;
  }
  if (d.recurring) {
    take_injected(d.recurring_kind, event);
    return Outcome::Exception;
  }
  const Instruction insn(d.word);
  const Op op = d.op;
  // The hazards of an instruction are reported once: a run that stopped at
  // them performs it when it resumes.
  if constexpr (kTracked) {
    // Most instructions follow no load, MFHI, MFLO or branch and are none
    // of those that can be hazards on their own.
    const Pipeline& p = s.pipeline;
    const bool possible = (p.load_reg | p.hilo_window[0] | p.hilo_window[1]) != 0 || s.delay_slot ||
                          (interpreter::kHazardOnItsOwn >> static_cast<unsigned>(op) & 1) != 0;
    if (possible && hazard_sink_ != nullptr &&
        !(hazard_passed_ && hazard_passed_pc_ == pc && hazard_passed_count_ == s.counters.instructions) &&
        !check_hazards(insn, op) && hazard_stops_) {
      hazard_passed_ = true;
      hazard_passed_pc_ = pc;
      hazard_passed_count_ = s.counters.instructions;
      return Outcome::Hazard;
    }
  }
  // The load delay: the instruction after a load reads the loaded register
  // as it was before the load, and the loaded value is back once it has
  // read its operands, unless it wrote the register itself, which wins as
  // the later write. LWL and LWR take the loaded value for the bytes they
  // keep, as the R3000 forwards it to them.
  unsigned held = 0;
  std::uint32_t loaded = 0;
  if constexpr (kTracked) {
    if (config_.load_delay && s.pipeline.load_reg != 0) {
      held = s.pipeline.load_reg;
      loaded = s.gpr[held];
      s.gpr[held] = s.pipeline.load_old;
    }
    forward_ = held != 0 && s.pipeline.load_forwards && (op == Op::Lwl || op == Op::Lwr) && insn.rt() == held;
    forwarded_ = loaded;
    written_ = 0;
  }
  if constexpr (kObserved) {
    // A watchpoint stops the run before the store that would write into
    // its range, as MIPS watch hardware does; resuming performs the store.
    if (!skip_breakpoint && !watchpoints_.empty()) {
      if (facts(op).direction == AccessDirection::Store) {
        const StoreAccess a = store_access(insn, op);
        if (!a.address_error && store_hits_watchpoint(a.address, a.length)) {
          if (held != 0) s.gpr[held] = loaded;
          watch_hit_ = a.address;
          watch_hit_length_ = a.length;
          return Outcome::Watchpoint;
        }
      }
    }
  }
  if constexpr (kTracked) {
    // What the destination of a load holds before it: the register the
    // instruction after it reads.
    const std::uint32_t before = insn.rt() == held ? loaded : s.gpr[insn.rt()];
    const bool retired = execute<kObserved, true>(insn, op, event);
    if (held != 0 && written_ != held) s.gpr[held] = loaded;
    if (!retired) return Outcome::Exception;
    track_retired(insn, op, pc, before);
    return Outcome::Retired;
  } else {
    return execute<kObserved>(insn, op, event) ? Outcome::Retired : Outcome::Exception;
  }
}

// Stores check alignment and mode first (address errors), then the bus
// (bus errors). How wide a store is comes from its row of the facts table;
// a store of one byte is the only byte store to the bus. Unaligned word
// stores write only their part of the word: SWL the high bytes of rt from
// the address to the end of its word, SWR the low bytes from the start of
// the word to the address. An SWL or SWR that writes one byte is still
// wide.
inline Machine::StoreAccess Machine::store_access(Instruction insn, Op op) const {
  const unsigned width = facts(op).width;
  const std::uint32_t effective = state_.gpr[insn.rs()] + static_cast<std::uint32_t>(insn.imm_signed());
  const std::uint32_t rt = state_.gpr[insn.rt()];
  const auto low_bytes = [&](std::uint32_t length) { return length == 4 ? rt : rt & ((1u << (8 * length)) - 1); };
  std::uint32_t address = effective, length = width, value = low_bytes(width), alignment = width;
  if (op == Op::Swl) {
    length = 4 - (effective & 3);
    value = rt >> (8 * (effective & 3));
    alignment = 1;
  } else if (op == Op::Swr) {
    address = effective & ~3u;
    length = (effective & 3) + 1;
    value = low_bytes(length);
    alignment = 1;
  }
  const bool address_error =
      (effective & (alignment - 1)) != 0 || (!kernel_mode() && (effective & interpreter::kKernelSegment));
  return {effective, address, length, width == 1 ? kStoreByte : kStoreWide, value, address_error};
}

template <bool kObserved, bool kTracked>
[[gnu::always_inline]] inline bool Machine::execute(Instruction insn, Op op, Event* event) {
  State& s = state_;
  std::uint32_t* const r = s.gpr.data();
  const std::uint32_t pc = s.pc;
  // Operands are read where a case needs them, so that no case pays for
  // another's.
  auto rs = [&] { return r[insn.rs()]; };
  auto rt = [&] { return r[insn.rt()]; };
  std::uint32_t next_pc = s.npc;
  std::uint32_t next_npc = s.npc + 4;
  bool branch = false;

  // The event already holds the instruction's word and op.
  auto fail = [&](ExcCode code, std::optional<std::uint32_t> badvaddr = std::nullopt, unsigned ce = 0) {
    take_exception(code, badvaddr, ce, event);
    return false;
  };
  auto set = [&](unsigned index, std::uint32_t value) {
    if (index != 0) {
      r[index] = value;
      if constexpr (kTracked) written_ = index;
      if constexpr (kObserved) {
        event->dest = Dest::Gpr;
        event->dest_index = static_cast<std::uint8_t>(index);
        event->dest_value = value;
      }
    }
  };
  auto set_hilo = [&](semantics::HiLo result) {
    s.hi = result.hi;
    s.lo = result.lo;
    if constexpr (kObserved) {
      event->dest = Dest::HiLo;
      event->dest_value = result.hi;
      event->dest_value2 = result.lo;
    }
  };
  // Every branch and jump has one delay slot: it writes only the pc after
  // next, and the instruction after it runs first, taken or not.
  auto jump = [&](bool taken, std::uint32_t target) {
    branch = true;
    if (taken) next_npc = target;
  };
  // The return address skips the delay slot; the row says where it goes.
  auto link = [&] { set(destination(op, insn), pc + 8); };
  auto branch_target = [&] { return insn.branch_target(pc); };
  auto simm = [&] { return static_cast<std::uint32_t>(insn.imm_signed()); };
  auto effective_address = [&] { return rs() + simm(); };

  // Loads and stores check alignment and mode first (address errors), then
  // ask the bus (bus errors).
  auto address_ok = [&](std::uint32_t a, std::uint32_t alignment) {
    return (a & (alignment - 1)) == 0 && (kernel_mode() || (a & interpreter::kKernelSegment) == 0);
  };
  auto load = [&](std::uint32_t a, unsigned length, std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (s.bus.read(a, bytes, length) != BusResult::Ram) return false;
    value = load_be(bytes, length);
    if constexpr (kObserved) {
      event->loaded = true;
      event->load_address = a;
    }
    return true;
  };
  auto store = [&](std::uint32_t a, unsigned length, AccessKind kind, std::uint32_t value) {
    std::uint8_t bytes[4];
    store_be(bytes, length, value);
    Port port{};
    switch (s.bus.write(a, bytes, length, kind, port)) {
      case BusResult::Fault: return false;
      case BusResult::Ram: invalidate(a, length); break;
      case BusResult::Port:
        if (!port_out(port, bytes[0])) stop_for_sink();
        break;
    }
    if constexpr (kObserved) {
      event->stored = true;
      event->store_address = a;
      event->store_size = static_cast<std::uint8_t>(length);
      event->store_value = value;
    }
    return true;
  };
  auto cop0_usable = [&] { return kernel_mode() || (s.status & cop0::kStatusCU0); };
  // The register LWL and LWR merge into: rt, or the value a load just
  // before them forwards.
  auto merge_base = [&] {
    if constexpr (kTracked) {
      if (forward_) return forwarded_;
    }
    return rt();
  };

  switch (op) {
    // Coprocessor 0's usability is checked before its operation is
    // decoded: in user mode without CU0 every coprocessor 0 word, LWC0 and
    // SWC0 included, is Coprocessor Unusable, reserved or not.
    case Op::Reserved:
      if (semantics::cop0_encoding(insn) && !cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      return fail(ExcCode::RI);
    case Op::CopUnusable: return fail(ExcCode::CpU, std::nullopt, insn.cop());

    case Op::Sll: set(insn.rd(), semantics::shift(semantics::Shift::Left, rt(), insn.shamt())); break;
    case Op::Srl: set(insn.rd(), semantics::shift(semantics::Shift::RightLogical, rt(), insn.shamt())); break;
    case Op::Sra: set(insn.rd(), semantics::shift(semantics::Shift::RightArithmetic, rt(), insn.shamt())); break;
    case Op::Sllv: set(insn.rd(), semantics::shift(semantics::Shift::Left, rt(), rs() & 31)); break;
    case Op::Srlv: set(insn.rd(), semantics::shift(semantics::Shift::RightLogical, rt(), rs() & 31)); break;
    case Op::Srav: set(insn.rd(), semantics::shift(semantics::Shift::RightArithmetic, rt(), rs() & 31)); break;
    case Op::Jr: jump(true, rs()); break;
    case Op::Jalr:
      jump(true, rs());
      link();
      break;
    case Op::Syscall: return fail(ExcCode::Sys);
    case Op::Break: return fail(ExcCode::Bp);
    case Op::Mfhi: set(insn.rd(), s.hi); break;
    case Op::Mflo: set(insn.rd(), s.lo); break;
    case Op::Mthi:
      s.hi = rs();
      if constexpr (kObserved) {
        event->dest = Dest::Hi;
        event->dest_value = rs();
      }
      break;
    case Op::Mtlo:
      s.lo = rs();
      if constexpr (kObserved) {
        event->dest = Dest::Lo;
        event->dest_value = rs();
      }
      break;
    case Op::Mult: set_hilo(semantics::multiply(rs(), rt())); break;
    case Op::Multu: set_hilo(semantics::multiply_unsigned(rs(), rt())); break;
    case Op::Div: set_hilo(semantics::divide(rs(), rt())); break;
    case Op::Divu: set_hilo(semantics::divide_unsigned(rs(), rt())); break;
    case Op::Add: {
      const auto sum = semantics::add_signed(rs(), rt());
      if (!sum) return fail(ExcCode::Ov);
      set(insn.rd(), *sum);
      break;
    }
    case Op::Sub: {
      const auto difference = semantics::sub_signed(rs(), rt());
      if (!difference) return fail(ExcCode::Ov);
      set(insn.rd(), *difference);
      break;
    }
    case Op::Addu: set(insn.rd(), semantics::alu(semantics::Alu::Add, rs(), rt())); break;
    case Op::Subu: set(insn.rd(), semantics::alu(semantics::Alu::Sub, rs(), rt())); break;
    case Op::And: set(insn.rd(), semantics::alu(semantics::Alu::And, rs(), rt())); break;
    case Op::Or: set(insn.rd(), semantics::alu(semantics::Alu::Or, rs(), rt())); break;
    case Op::Xor: set(insn.rd(), semantics::alu(semantics::Alu::Xor, rs(), rt())); break;
    case Op::Nor: set(insn.rd(), semantics::alu(semantics::Alu::Nor, rs(), rt())); break;
    case Op::Slt: set(insn.rd(), semantics::alu(semantics::Alu::LessSigned, rs(), rt())); break;
    case Op::Sltu: set(insn.rd(), semantics::alu(semantics::Alu::LessUnsigned, rs(), rt())); break;

    // The link register is written whether or not the branch is taken; the
    // comparison uses rs as it was before the link.
    case Op::Bltz: jump(semantics::branch_taken(semantics::Condition::BelowZero, rs(), rt()), branch_target()); break;
    case Op::Bgez: jump(semantics::branch_taken(semantics::Condition::AtLeastZero, rs(), rt()), branch_target()); break;
    case Op::Beq: jump(semantics::branch_taken(semantics::Condition::Equal, rs(), rt()), branch_target()); break;
    case Op::Bne: jump(semantics::branch_taken(semantics::Condition::NotEqual, rs(), rt()), branch_target()); break;
    case Op::Blez: jump(semantics::branch_taken(semantics::Condition::AtMostZero, rs(), rt()), branch_target()); break;
    case Op::Bgtz: jump(semantics::branch_taken(semantics::Condition::AboveZero, rs(), rt()), branch_target()); break;
    case Op::Bltzal:
      jump(semantics::branch_taken(semantics::Condition::BelowZero, rs(), rt()), branch_target());
      link();
      break;
    case Op::Bgezal:
      jump(semantics::branch_taken(semantics::Condition::AtLeastZero, rs(), rt()), branch_target());
      link();
      break;

    case Op::J: jump(true, insn.jump_target(pc)); break;
    case Op::Jal:
      jump(true, insn.jump_target(pc));
      link();
      break;
    case Op::Addi: {
      const auto sum = semantics::add_signed(rs(), simm());
      if (!sum) return fail(ExcCode::Ov);
      set(insn.rt(), *sum);
      break;
    }
    case Op::Addiu: set(insn.rt(), semantics::alu(semantics::Alu::Add, rs(), simm())); break;
    case Op::Slti: set(insn.rt(), semantics::alu(semantics::Alu::LessSigned, rs(), simm())); break;
    case Op::Sltiu: set(insn.rt(), semantics::alu(semantics::Alu::LessUnsigned, rs(), simm())); break;
    case Op::Andi: set(insn.rt(), semantics::alu(semantics::Alu::And, rs(), insn.imm())); break;
    case Op::Ori: set(insn.rt(), semantics::alu(semantics::Alu::Or, rs(), insn.imm())); break;
    case Op::Xori: set(insn.rt(), semantics::alu(semantics::Alu::Xor, rs(), insn.imm())); break;
    case Op::Lui: set(insn.rt(), insn.imm() << 16); break;

    case Op::Lb:
    case Op::Lbu:
    case Op::Lh:
    case Op::Lhu:
    case Op::Lw: {
      const unsigned length = facts(op).width;
      const std::uint32_t address = effective_address();
      if (!address_ok(address, length)) return fail(ExcCode::AdEL, address);
      std::uint32_t value;
      if (!load(address, length, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::load_extend(op == Op::Lb || op == Op::Lh, length, value));
      break;
    }
    // Unaligned word loads read only the bytes they merge: LWL from the
    // address to the end of its word, LWR from the start of the word to the
    // address.
    case Op::Lwl: {
      const std::uint32_t address = effective_address();
      if (!address_ok(address, 1)) return fail(ExcCode::AdEL, address);
      const unsigned offset = address & 3;
      std::uint32_t value;
      if (!load(address, 4 - offset, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::merge_left(merge_base(), value, offset));
      break;
    }
    case Op::Lwr: {
      const std::uint32_t address = effective_address();
      if (!address_ok(address, 1)) return fail(ExcCode::AdEL, address);
      const unsigned offset = address & 3;
      std::uint32_t value;
      if (!load(address & ~3u, offset + 1, value)) return fail(ExcCode::DBE);
      set(insn.rt(), semantics::merge_right(merge_base(), value, offset));
      break;
    }
    case Op::Sb:
    case Op::Sh:
    case Op::Sw:
    case Op::Swl:
    case Op::Swr: {
      const StoreAccess a = store_access(insn, op);
      if (a.address_error) return fail(ExcCode::AdES, a.effective);
      if (!store(a.address, a.length, a.kind, a.value)) return fail(ExcCode::DBE);
      break;
    }

    case Op::Mfc0:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      set(insn.rt(), cop0(insn.rd()));
      break;
    case Op::Mtc0:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      write_cop0(insn.rd(), rt());
      lower_horizon();  // interrupts may have become enabled
      if constexpr (kObserved) {
        event->dest = Dest::Cop0;
        event->dest_index = static_cast<std::uint8_t>(insn.rd());
        event->dest_value = cop0(insn.rd());
      }
      break;
    case Op::Rfe:
      if (!cop0_usable()) return fail(ExcCode::CpU, std::nullopt, 0);
      s.status = semantics::status_after_rfe(s.status);
      lower_horizon();
      if constexpr (kObserved) {
        event->dest = Dest::Cop0;
        event->dest_index = cop0::kStatus;
        event->dest_value = s.status;
      }
      break;
  }

  s.pc = next_pc;
  s.npc = next_npc;
  s.delay_slot = branch;
  ++s.counters.instructions;
  if constexpr (kObserved) {
    // Requests due at the new count are made as the instruction retires, so
    // that a step ending here already shows them in Cause.IP2. The fast
    // path makes them at its next boundary check, which comes at this
    // count, or before it returns.
    if (s.counters.instructions >= s.next_event) schedule();
    event->kind = Event::Kind::Retired;
    event->count = s.counters.instructions;
    event->pc = pc;
  }
  return true;
}

}  // namespace thrice
