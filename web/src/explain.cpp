// One sentence per event, with the values it used and made. The machine has
// already done the work: the sentence reads the registers before and after,
// the event's store and the machine's next pc, and puts them into words.
#include <cstdio>
#include <string>

#include "semantics.h"
#include "session.h"
#include "thrice/board.h"

namespace thrice::web {

namespace {

std::string hex8(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// `digits` is a minimum width: 0x41 with 4 digits gives "0x0041", while a value that needs more
// digits is printed whole.
std::string hexn(std::uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
  return buf;
}

// Reads the register as two's complement, so 0xffffffff gives "-1".
std::string dec(std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); }

std::string name(unsigned r) { return std::string(register_name(r)); }

// "a0 (7)": a register and its signed value before the instruction.
std::string named_value(const Registers& r, unsigned index) {
  // Register zero goes without a value, since it can only be 0.
  if (index == 0) return "zero";
  return name(index) + " (" + dec(r.gpr[index]) + ")";
}

// Only the exact port address gets a label; a neighbouring byte address gets an empty string,
// which the caller can append as it is.
std::string where(std::uint32_t address) {
  if (address == board::kMsgPort) return ", the message port";
  if (address == board::kConsolePort) return ", the console port";
  return "";
}

// Printable ASCII is quoted and three control bytes are named. Other bytes give an empty string,
// so the sentence shows their hex value alone. The leading space lets the result follow that value
// directly.
std::string char_of(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return std::string(" '") + static_cast<char>(b) + "'";
  if (b == 0) return " (NUL)";
  if (b == '\n') return " (LF)";
  if (b == '\r') return " (CR)";
  return "";
}

// A coprocessor 0 register in the board's spelling, with its number:
// "c0_sr (coprocessor 0 register 12)".
std::string cop0_words(unsigned r) {
  return std::string(cop0::register_name(r)) + " (coprocessor 0 register " + std::to_string(r) + ")";
}

std::string cop0_name(unsigned r) { return std::string(cop0::register_name(r)); }

// "KUo=0 IEo=0 KUp=0 IEp=1 KUc=0 IEc=0": the KU/IE stack, top bit first.
std::string status_bits(std::uint32_t s) {
  std::string out;
  for (const cop0::Field& f : kStatusStackTopDown) {
    if (!out.empty()) out += ' ';
    out.append(f.name).append("=").append(std::to_string(f.get(s)));
  }
  return out;
}

std::string branch_text(const HistoryEntry& e, const Instruction insn, Op op, const LoadedImage& image) {
  const Registers& b = e.before;
  const std::uint32_t target = insn.branch_target(e.what.pc);
  // The machine's next pc says whether the branch went; only a branch to
  // the instruction after its own delay slot goes there either way, and
  // then the condition is read from the values.
  bool taken = e.after.npc == target;
  if (target == e.what.pc + 8) {
    using semantics::Condition;
    const Condition condition = op == Op::Beq ? Condition::Equal
                                : op == Op::Bne ? Condition::NotEqual
                                : op == Op::Blez ? Condition::AtMostZero
                                : op == Op::Bgtz ? Condition::AboveZero
                                : op == Op::Bltz || op == Op::Bltzal ? Condition::BelowZero
                                                                     : Condition::AtLeastZero;
    taken = semantics::branch_taken(condition, b.gpr[insn.rs()], b.gpr[insn.rt()]);
  }
  std::string cond;
  const std::string rs = named_value(b, insn.rs());
  switch (op) {
    case Op::Beq: cond = rs + (taken ? " == " : " != ") + named_value(b, insn.rt()); break;
    case Op::Bne: cond = rs + (taken ? " != " : " == ") + named_value(b, insn.rt()); break;
    case Op::Blez: cond = rs + (taken ? " <= 0" : " > 0"); break;
    case Op::Bgtz: cond = rs + (taken ? " > 0" : " <= 0"); break;
    case Op::Bltz:
    case Op::Bltzal: cond = rs + (taken ? " < 0" : " >= 0"); break;
    case Op::Bgez:
    case Op::Bgezal: cond = rs + (taken ? " >= 0" : " < 0"); break;
    default: break;
  }
  std::string text = cond;
  if (taken) {
    text += ", taken: to " + describe_address(target, image) + " after its delay slot, which runs first";
  } else {
    text += ", not taken; the next instruction (its delay slot) runs anyway";
  }
  if (op == Op::Bltzal || op == Op::Bgezal) text += "; ra = " + hex8(e.after.gpr[31]);
  return text;
}

std::string retired_text(const HistoryEntry& e, const LoadedImage& image) {
  const Event& ev = e.what;
  const Instruction insn(ev.word);
  const Op op = ev.op;
  const Registers& b = e.before;
  const Registers& a = e.after;
  const std::string asm_text = disassemble(ev.word, ev.pc).text();
  const std::string head = asm_text + ": ";
  const unsigned rs = insn.rs(), rt = insn.rt(), rd = insn.rd();
  const std::uint32_t vs = b.gpr[rs], vt = b.gpr[rt];
  auto result = [&](unsigned r) { return name(r) + " = "; };
  auto after = [&](unsigned r) { return hex8(a.gpr[r]); };
  const std::string to_zero = " (register zero keeps 0)";

  switch (op) {
    case Op::Sll:
      if (ev.word == 0) return "nop: does nothing (sll zero,zero,0)";
      [[fallthrough]];
    case Op::Srl:
    case Op::Sra: {
      const char* sym = op == Op::Sll ? " << " : op == Op::Srl ? " >> " : " >> (arithmetic) ";
      return head + result(rd) + hex8(vt) + sym + std::to_string(insn.shamt()) + " = " + after(rd) +
             (rd == 0 ? to_zero : "");
    }
    case Op::Sllv:
    case Op::Srlv:
    case Op::Srav: {
      const char* sym = op == Op::Sllv ? " << " : op == Op::Srlv ? " >> " : " >> (arithmetic) ";
      return head + result(rd) + hex8(vt) + sym + std::to_string(vs & 31) + " = " + after(rd);
    }
    case Op::Add:
    case Op::Addu:
    case Op::Sub:
    case Op::Subu:
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Nor: {
      const char* sym = op == Op::Add || op == Op::Addu   ? " + "
                        : op == Op::Sub || op == Op::Subu ? " - "
                        : op == Op::And                   ? " & "
                        : op == Op::Or                    ? " | "
                        : op == Op::Xor                   ? " ^ "
                                                          : " nor ";
      return head + result(rd) + hex8(vs) + sym + hex8(vt) + " = " + after(rd) + (rd == 0 ? to_zero : "");
    }
    case Op::Slt:
    case Op::Sltu: {
      const bool less = op == Op::Slt ? static_cast<std::int32_t>(vs) < static_cast<std::int32_t>(vt) : vs < vt;
      return head + result(rd) + "(" + (op == Op::Slt ? dec(vs) : std::to_string(vs)) + " < " +
             (op == Op::Slt ? dec(vt) : std::to_string(vt)) + (op == Op::Slt ? ", signed" : ", unsigned") +
             ") = " + (less ? "1" : "0");
    }
    case Op::Addi:
    case Op::Addiu:
      return head + result(rt) + hex8(vs) + " + (" + std::to_string(insn.imm_signed()) + ") = " + after(rt);
    case Op::Slti:
    case Op::Sltiu: {
      const std::uint32_t imm = static_cast<std::uint32_t>(insn.imm_signed());
      const bool less = op == Op::Slti ? static_cast<std::int32_t>(vs) < insn.imm_signed() : vs < imm;
      return head + result(rt) + "(" + (op == Op::Slti ? dec(vs) : std::to_string(vs)) + " < " +
             (op == Op::Slti ? std::to_string(insn.imm_signed()) : std::to_string(imm)) + ") = " +
             (less ? "1" : "0");
    }
    case Op::Andi:
    case Op::Ori:
    case Op::Xori: {
      const char* sym = op == Op::Andi ? " & " : op == Op::Ori ? " | " : " ^ ";
      return head + result(rt) + hex8(vs) + sym + hexn(insn.imm(), 4) + " = " + after(rt);
    }
    case Op::Lui:
      return head + result(rt) + hexn(insn.imm(), 4) + " << 16 = " + after(rt);
    case Op::Lb:
    case Op::Lbu:
    case Op::Lh:
    case Op::Lhu:
    case Op::Lw:
    case Op::Lwl:
    case Op::Lwr: {
      const std::uint32_t address = vs + static_cast<std::uint32_t>(insn.imm_signed());
      const char* what = op == Op::Lb    ? "byte (sign-extended)"
                         : op == Op::Lbu ? "byte (zero-extended)"
                         : op == Op::Lh  ? "halfword (sign-extended)"
                         : op == Op::Lhu ? "halfword (zero-extended)"
                         : op == Op::Lw  ? "word"
                         : op == Op::Lwl ? "left part of the word"
                                         : "right part of the word";
      return head + what + " from " + describe_address(address, image) + ": " + result(rt) + after(rt);
    }
    case Op::Sb:
    case Op::Sh:
    case Op::Sw:
    case Op::Swl:
    case Op::Swr: {
      const char* what = ev.store_size == 1 ? "byte " : ev.store_size == 2 ? "halfword " : ev.store_size == 4 ? "word " : "bytes ";
      std::string text = head + what + hexn(ev.store_value, ev.store_size * 2);
      if (ev.store_size == 1) text += char_of(static_cast<std::uint8_t>(ev.store_value));
      return text + " to " + describe_address(ev.store_address, image) + where(ev.store_address);
    }
    case Op::Beq:
    case Op::Bne:
    case Op::Blez:
    case Op::Bgtz:
    case Op::Bltz:
    case Op::Bgez:
    case Op::Bltzal:
    case Op::Bgezal:
      return head + branch_text(e, insn, op, image);
    case Op::J:
    case Op::Jal: {
      std::string text = head + "to " + describe_address(insn.jump_target(ev.pc), image) + " after its delay slot";
      if (op == Op::Jal) text += "; ra = " + hex8(a.gpr[31]) + ", where the call returns";
      return text;
    }
    case Op::Jr:
    case Op::Jalr: {
      std::string text = head + "to " + describe_address(vs, image) + " (" + name(rs) + ") after its delay slot";
      if (op == Op::Jalr) text += "; " + name(rd) + " = " + after(rd) + ", where the call returns";
      return text;
    }
    case Op::Mult:
    case Op::Multu:
      return head + "hi:lo = " + (op == Op::Mult ? dec(vs) : std::to_string(vs)) + " * " +
             (op == Op::Mult ? dec(vt) : std::to_string(vt)) + " = hi " + hex8(a.hi) + ", lo " + hex8(a.lo);
    case Op::Div:
    case Op::Divu: {
      std::string text = head + "lo = " + (op == Op::Div ? dec(vs) : std::to_string(vs)) + " / " +
                         (op == Op::Div ? dec(vt) : std::to_string(vt)) + " = " + hex8(a.lo) + ", hi = remainder " +
                         hex8(a.hi);
      if (vt == 0) text += " (division by zero: no trap on this board)";
      return text;
    }
    case Op::Mfhi: return head + result(rd) + "hi = " + after(rd);
    case Op::Mflo: return head + result(rd) + "lo = " + after(rd);
    case Op::Mthi: return head + "hi = " + hex8(vs);
    case Op::Mtlo: return head + "lo = " + hex8(vs);
    case Op::Mfc0:
      return head + result(rt) + cop0_words(rd) + " = " + after(rt);
    case Op::Mtc0: {
      std::string text = head + cop0_words(rd) + " = " + hex8(vt);
      if (rd == cop0::kStatus) {
        text += " (" + status_bits(a.status) + "): the whole KU/IE stack written";
        if ((a.status & cop0::kStatusIEc) != (b.status & cop0::kStatusIEc)) {
          text += (a.status & cop0::kStatusIEc) ? ", interrupts on (IEc = 1)" : ", interrupts off (IEc = 0)";
        }
      }
      // The instruction before it was a jump or branch: this is its slot.
      if (b.delay_slot) text += "; in the delay slot, so it takes effect as execution goes on at " + hex8(a.pc);
      return text;
    }
    case Op::Rfe:
      return head + "the KU/IE stack pops: " + cop0_name(cop0::kStatus) + " " + hex8(b.status) + " -> " + hex8(a.status) + " (" +
             status_bits(b.status) + " -> " + status_bits(a.status) + ")";
    default:
      return asm_text;
  }
}

}  // namespace

std::string_view exception_words(ExcCode code) {
  switch (code) {
    case ExcCode::Int: return "interrupt";
    case ExcCode::AdEL: return "address error on a fetch or load";
    case ExcCode::AdES: return "address error on a store";
    case ExcCode::IBE: return "bus error on a fetch";
    case ExcCode::DBE: return "bus error on a load or store";
    case ExcCode::Sys: return "system call";
    case ExcCode::Bp: return "breakpoint";
    case ExcCode::RI: return "reserved instruction";
    case ExcCode::CpU: return "coprocessor unusable";
    case ExcCode::Ov: return "arithmetic overflow";
  }
  // Reached for a code that none of the cases names, so the caller still gets a usable word.
  return "exception";
}

std::string describe_address(std::uint32_t address, const LoadedImage& image) {
  std::string text = hex8(address);
  if (const Symbol* sym = image.symbol_at(address)) {
    text += " <" + sym->name;
    if (address != sym->value) text += "+" + hexn(address - sym->value, 1);
    text += ">";
  }
  return text;
}

std::string explain(const HistoryEntry& e, const LoadedImage& image) {
  if (e.what.kind == Event::Kind::Retired) return retired_text(e, image);
  const Event& ev = e.what;
  std::string text = "exception " + exc_label(ev.exc) + " (" + std::string(exception_words(ev.exc)) +
                     "): the instruction at " + describe_address(ev.pc, image) + " does not retire; " +
                     cop0_name(cop0::kEpc) + " = " + hex8(ev.epc);
  const std::string bd = cop0::field_label(cop0::kCause, cop0::kBD.name);
  if (ev.cause & cop0::kCauseBD) {
    text += ", the branch before it, since it sits in that branch's delay slot (" + bd + " = 1)";
  } else {
    text += " (" + bd + " = 0)";
  }
  if (ev.exc == ExcCode::AdEL || ev.exc == ExcCode::AdES) {
    text += "; " + cop0_name(cop0::kBadVAddr) + " = " + hex8(ev.badvaddr);
  }
  text += "; " + cop0_name(cop0::kStatus) + " " + hex8(e.before.status) + " -> " + hex8(e.after.status) + "; pc = " +
          hex8(e.after.pc);
  return text;
}

}  // namespace thrice::web
