// Disassembly from the encoding table, in the spelling of the GNU tools with
// aliases off, so a trace can be read beside an objdump listing. The one
// difference: a coprocessor 0 register without an R3000 name is c0_N, as
// everywhere on the board, where objdump prints $N.
#include <array>

#include "thrice/cop0.h"
#include "thrice/hex.h"
#include "thrice/instruction.h"

namespace thrice {

namespace {

// Indexed by register number, so the order is fixed; number 30 is spelled s8, not fp.
constexpr std::array<std::string_view, 32> kRegisterNames = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

// Branch and jump targets are printed as bare hex addresses.
std::string address(std::uint32_t value) {
  // The width follows the value, so 00000580 prints as 580.
  std::string text;
  append_hex(text, value, hex_digit_count(value));
  return text;
}

// Makes an owned string, because the operand lists are joined with + and a string_view cannot be.
std::string reg(unsigned index) { return std::string(register_name(index)); }

// Returns a row of the static table, or null for a reserved word. It scans row by row, which suits
// printing; execution uses decode().
const Encoding* find_encoding(std::uint32_t word) {
  for (const Encoding& e : encodings()) {
    if ((word & e.mask) == e.match) return &e;
  }
  return nullptr;
}

// The offset is signed decimal: 0ff0 on register 0 gives 4080(zero), and fffc gives -4.
std::string memory_operand(Instruction insn) {
  return std::to_string(insn.imm_signed()) + "(" + reg(insn.rs()) + ")";
}

// Serves the formats without registers. A zero code prints nothing, and RFE prints nothing even
// when its ignored bits are set.
std::string trap_code(const Encoding& e, Instruction insn) {
  if (e.op == Op::Syscall) return insn.code() ? hex_short(insn.code()) : "";
  const std::uint32_t high = (insn.word() >> 16) & 0x3FF;
  const std::uint32_t low = (insn.word() >> 6) & 0x3FF;
  if (e.op != Op::Break || (high == 0 && low == 0)) return "";
  // BREAK's code is two ten-bit halves. 0007000d has high 7 and low 0 and prints the high half
  // alone; 000001cd has high 0 and low 7 and prints both, so the two stay distinct.
  return low ? hex_short(high) + "," + hex_short(low) : hex_short(high);
}

std::string coprocessor_operands(const Encoding& e, Instruction insn) {
  // The first letter separates lwc and swc rows from cop rows, so a new row with Format::Cop must
  // keep to that naming.
  const bool memory = e.mnemonic[0] == 'l' || e.mnemonic[0] == 's';
  if (!memory) return hex_short(insn.word() & 0x01FFFFFF);
  const std::string rt = (insn.cop() == 1 ? "$f" : "$") + std::to_string(insn.rt());
  return rt + "," + memory_operand(insn);
}

}  // namespace

// The mask keeps any index inside the table: 33 gives the name of 1.
std::string_view register_name(unsigned index) { return kRegisterNames[index & 0x1F]; }

Disassembly disassemble(std::uint32_t word, std::uint32_t pc) {
  const Encoding* e = find_encoding(word);
  if (e == nullptr) return {".word", hex_short(word)};
  const Instruction insn(word);
  const std::uint32_t branch_target = insn.branch_target(pc);
  const std::uint32_t jump_target = insn.jump_target(pc);
  Disassembly d{std::string(e->mnemonic), {}};
  switch (e->format) {
    case Format::None: d.operands = trap_code(*e, insn); break;
    case Format::RdRsRt: d.operands = reg(insn.rd()) + "," + reg(insn.rs()) + "," + reg(insn.rt()); break;
    case Format::RdRtShamt: d.operands = reg(insn.rd()) + "," + reg(insn.rt()) + "," + hex_short(insn.shamt()); break;
    case Format::RdRtRs: d.operands = reg(insn.rd()) + "," + reg(insn.rt()) + "," + reg(insn.rs()); break;
    case Format::Rs: d.operands = reg(insn.rs()); break;
    case Format::RdRs:
      d.operands = insn.rd() == 31 ? reg(insn.rs()) : reg(insn.rd()) + "," + reg(insn.rs());
      break;
    case Format::Rd: d.operands = reg(insn.rd()); break;
    case Format::RsRt: d.operands = reg(insn.rs()) + "," + reg(insn.rt()); break;
    case Format::ZeroRsRt: d.operands = "zero," + reg(insn.rs()) + "," + reg(insn.rt()); break;
    case Format::RsRtBranch:
      d.operands = reg(insn.rs()) + "," + reg(insn.rt()) + "," + address(branch_target);
      break;
    case Format::RsBranch: d.operands = reg(insn.rs()) + "," + address(branch_target); break;
    case Format::Jump: d.operands = address(jump_target); break;
    case Format::RtRsSimm:
      d.operands = reg(insn.rt()) + "," + reg(insn.rs()) + "," + std::to_string(insn.imm_signed());
      break;
    case Format::RtRsUimm: d.operands = reg(insn.rt()) + "," + reg(insn.rs()) + "," + hex_short(insn.imm()); break;
    case Format::RtUimm: d.operands = reg(insn.rt()) + "," + hex_short(insn.imm()); break;
    case Format::RtMem: d.operands = reg(insn.rt()) + "," + memory_operand(insn); break;
    case Format::RtCop0: d.operands = reg(insn.rt()) + "," + std::string(cop0::register_name(insn.rd())); break;
    case Format::Cop: d.operands = coprocessor_operands(*e, insn); break;
  }
  return d;
}

}  // namespace thrice
