// The encoding table and the fast decoder that agrees with it.
#include <array>

#include "thrice/instruction.h"

namespace thrice {

namespace {

// A word belongs to a row of the table when (word & mask) == match, so a mask holds the bits that
// select an instruction and leaves out its operands. This one keeps the six opcode bits, 31 to 26.
constexpr std::uint32_t kPrimaryMask = 0xFC000000;
// Opcode and function field. The bits between are not compared, so a word with stray bits in a
// field its instruction does not use still decodes: 0000e025 & FC00003F is 00000025, the match of
// or.
constexpr std::uint32_t kSpecialMask = 0xFC00003F;
// Opcode and rt field (bits 20 to 16), since this group keeps its selector where other
// instructions name a register.
constexpr std::uint32_t kRegimmMask = 0xFC1F0000;
// Opcode and rs field (bits 25 to 21). The low eleven bits are ignored, whatever they hold.
constexpr std::uint32_t kCop0MoveMask = 0xFFE00000;
// RFE is selected by the CO bit (25) and its function field; the rest of
// the word is ignored, as on the R3000.
constexpr std::uint32_t kCop0FunctionMask = 0xFE00003F;

// The opcode must be below 64, since the shift drops higher bits: 0x2B gives AC000000, while 0x6B
// would give the same.
constexpr std::uint32_t primary(unsigned op) { return op << 26; }
// This group has primary opcode 0, so the function field alone is the whole match.
constexpr std::uint32_t special(unsigned funct) { return funct; }
// The shift binds tighter than the OR: bgezal is 04000000 | 11 << 16 = 04110000.
constexpr std::uint32_t regimm(unsigned rt) { return primary(opcode::kRegimm) | rt << 16; }
// mtc0, with 4 in the rs field, comes to 40800000.
constexpr std::uint32_t cop0_move(unsigned rs) { return primary(opcode::kCop0) | rs << 21; }

// No match may have a bit outside its mask, or its row could never be found. The rows are
// disjoint, so a search may take them in any order, but among rows that share an Op the first one
// supplies the name kMnemonics keeps. A new instruction needs a row here and a case in the
// switches below, with the same selector values. A word that fits no row is Op::Reserved, which
// has no row of its own.
constexpr std::array kEncodings = {
    Encoding{Op::Sll, "sll", special(0x00), kSpecialMask, Format::RdRtShamt},
    Encoding{Op::Srl, "srl", special(0x02), kSpecialMask, Format::RdRtShamt},
    Encoding{Op::Sra, "sra", special(0x03), kSpecialMask, Format::RdRtShamt},
    Encoding{Op::Sllv, "sllv", special(0x04), kSpecialMask, Format::RdRtRs},
    Encoding{Op::Srlv, "srlv", special(0x06), kSpecialMask, Format::RdRtRs},
    Encoding{Op::Srav, "srav", special(0x07), kSpecialMask, Format::RdRtRs},
    Encoding{Op::Jr, "jr", special(0x08), kSpecialMask, Format::Rs},
    Encoding{Op::Jalr, "jalr", special(0x09), kSpecialMask, Format::RdRs},
    Encoding{Op::Syscall, "syscall", special(0x0C), kSpecialMask, Format::None},
    Encoding{Op::Break, "break", special(0x0D), kSpecialMask, Format::None},
    Encoding{Op::Mfhi, "mfhi", special(0x10), kSpecialMask, Format::Rd},
    Encoding{Op::Mthi, "mthi", special(0x11), kSpecialMask, Format::Rs},
    Encoding{Op::Mflo, "mflo", special(0x12), kSpecialMask, Format::Rd},
    Encoding{Op::Mtlo, "mtlo", special(0x13), kSpecialMask, Format::Rs},
    Encoding{Op::Mult, "mult", special(0x18), kSpecialMask, Format::RsRt},
    Encoding{Op::Multu, "multu", special(0x19), kSpecialMask, Format::RsRt},
    Encoding{Op::Div, "div", special(0x1A), kSpecialMask, Format::ZeroRsRt},
    Encoding{Op::Divu, "divu", special(0x1B), kSpecialMask, Format::ZeroRsRt},
    Encoding{Op::Add, "add", special(0x20), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Addu, "addu", special(0x21), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Sub, "sub", special(0x22), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Subu, "subu", special(0x23), kSpecialMask, Format::RdRsRt},
    Encoding{Op::And, "and", special(0x24), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Or, "or", special(0x25), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Xor, "xor", special(0x26), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Nor, "nor", special(0x27), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Slt, "slt", special(0x2A), kSpecialMask, Format::RdRsRt},
    Encoding{Op::Sltu, "sltu", special(0x2B), kSpecialMask, Format::RdRsRt},

    Encoding{Op::Bltz, "bltz", regimm(0x00), kRegimmMask, Format::RsBranch},
    Encoding{Op::Bgez, "bgez", regimm(0x01), kRegimmMask, Format::RsBranch},
    Encoding{Op::Bltzal, "bltzal", regimm(0x10), kRegimmMask, Format::RsBranch},
    Encoding{Op::Bgezal, "bgezal", regimm(0x11), kRegimmMask, Format::RsBranch},

    Encoding{Op::J, "j", primary(0x02), kPrimaryMask, Format::Jump},
    Encoding{Op::Jal, "jal", primary(0x03), kPrimaryMask, Format::Jump},
    Encoding{Op::Beq, "beq", primary(0x04), kPrimaryMask, Format::RsRtBranch},
    Encoding{Op::Bne, "bne", primary(0x05), kPrimaryMask, Format::RsRtBranch},
    Encoding{Op::Blez, "blez", primary(0x06), kPrimaryMask, Format::RsBranch},
    Encoding{Op::Bgtz, "bgtz", primary(0x07), kPrimaryMask, Format::RsBranch},
    Encoding{Op::Addi, "addi", primary(0x08), kPrimaryMask, Format::RtRsSimm},
    Encoding{Op::Addiu, "addiu", primary(0x09), kPrimaryMask, Format::RtRsSimm},
    Encoding{Op::Slti, "slti", primary(0x0A), kPrimaryMask, Format::RtRsSimm},
    Encoding{Op::Sltiu, "sltiu", primary(0x0B), kPrimaryMask, Format::RtRsSimm},
    Encoding{Op::Andi, "andi", primary(0x0C), kPrimaryMask, Format::RtRsUimm},
    Encoding{Op::Ori, "ori", primary(0x0D), kPrimaryMask, Format::RtRsUimm},
    Encoding{Op::Xori, "xori", primary(0x0E), kPrimaryMask, Format::RtRsUimm},
    Encoding{Op::Lui, "lui", primary(0x0F), kPrimaryMask, Format::RtUimm},

    Encoding{Op::Mfc0, "mfc0", cop0_move(0x00), kCop0MoveMask, Format::RtCop0},
    Encoding{Op::Mtc0, "mtc0", cop0_move(0x04), kCop0MoveMask, Format::RtCop0},
    Encoding{Op::Rfe, "rfe", primary(opcode::kCop0) | 1u << 25 | 0x10, kCop0FunctionMask, Format::None},

    Encoding{Op::CopUnusable, "cop1", primary(0x11), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "cop2", primary(0x12), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "cop3", primary(0x13), kPrimaryMask, Format::Cop},

    Encoding{Op::Lb, "lb", primary(0x20), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lh, "lh", primary(0x21), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lwl, "lwl", primary(0x22), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lw, "lw", primary(0x23), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lbu, "lbu", primary(0x24), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lhu, "lhu", primary(0x25), kPrimaryMask, Format::RtMem},
    Encoding{Op::Lwr, "lwr", primary(0x26), kPrimaryMask, Format::RtMem},
    Encoding{Op::Sb, "sb", primary(0x28), kPrimaryMask, Format::RtMem},
    Encoding{Op::Sh, "sh", primary(0x29), kPrimaryMask, Format::RtMem},
    Encoding{Op::Swl, "swl", primary(0x2A), kPrimaryMask, Format::RtMem},
    Encoding{Op::Sw, "sw", primary(0x2B), kPrimaryMask, Format::RtMem},
    Encoding{Op::Swr, "swr", primary(0x2E), kPrimaryMask, Format::RtMem},

    Encoding{Op::CopUnusable, "lwc1", primary(0x31), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "lwc2", primary(0x32), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "lwc3", primary(0x33), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "swc1", primary(0x39), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "swc2", primary(0x3A), kPrimaryMask, Format::Cop},
    Encoding{Op::CopUnusable, "swc3", primary(0x3B), kPrimaryMask, Format::Cop},
};

// Turns the table round at compile time, from rows to names indexed by Op. An Op with neither a
// row nor the special entry below would keep an empty name.
constexpr auto kMnemonics = [] {
  std::array<std::string_view, kOpCount> names{};
  names[static_cast<std::size_t>(Op::Reserved)] = ".word";
  for (const Encoding& e : kEncodings) {
    // The first row wins. Nine rows share CopUnusable, so its name is cop1 and the later eight
    // leave it alone.
    if (names[static_cast<std::size_t>(e.op)].empty()) names[static_cast<std::size_t>(e.op)] = e.mnemonic;
  }
  return names;
}();

// Covers the rows built with special(). Gaps in the numbering, such as 0x01 and 0x05, are Reserved
// and end as a reserved instruction exception when executed.
Op decode_special(unsigned funct) {
  switch (funct) {
    case 0x00: return Op::Sll;
    case 0x02: return Op::Srl;
    case 0x03: return Op::Sra;
    case 0x04: return Op::Sllv;
    case 0x06: return Op::Srlv;
    case 0x07: return Op::Srav;
    case 0x08: return Op::Jr;
    case 0x09: return Op::Jalr;
    case 0x0C: return Op::Syscall;
    case 0x0D: return Op::Break;
    case 0x10: return Op::Mfhi;
    case 0x11: return Op::Mthi;
    case 0x12: return Op::Mflo;
    case 0x13: return Op::Mtlo;
    case 0x18: return Op::Mult;
    case 0x19: return Op::Multu;
    case 0x1A: return Op::Div;
    case 0x1B: return Op::Divu;
    case 0x20: return Op::Add;
    case 0x21: return Op::Addu;
    case 0x22: return Op::Sub;
    case 0x23: return Op::Subu;
    case 0x24: return Op::And;
    case 0x25: return Op::Or;
    case 0x26: return Op::Xor;
    case 0x27: return Op::Nor;
    case 0x2A: return Op::Slt;
    case 0x2B: return Op::Sltu;
    default: return Op::Reserved;
  }
}

// Expects the rt field, which here selects the branch. Values such as 0x02 are Reserved and are
// not folded onto a neighbouring branch.
Op decode_regimm(unsigned rt) {
  switch (rt) {
    case 0x00: return Op::Bltz;
    case 0x01: return Op::Bgez;
    case 0x10: return Op::Bltzal;
    case 0x11: return Op::Bgezal;
    default: return Op::Reserved;
  }
}

// The processor mode plays no part here: whether coprocessor 0 may be used is settled when the
// instruction executes, so the result stays valid when the mode changes.
Op decode_cop0(Instruction insn) {
  // Bit 4 of rs is bit 25 of the word, the CO bit. Once it is set only the function field counts,
  // as in the RFE row's mask: 42000010 and 43FFFFD0 are both RFE. This test must come before the
  // switch, which knows only the moves.
  if (insn.rs() & 0x10) return insn.funct() == 0x10 ? Op::Rfe : Op::Reserved;
  switch (insn.rs()) {
    case 0x00: return Op::Mfc0;
    case 0x04: return Op::Mtc0;
    default: return Op::Reserved;
  }
}

}  // namespace

// The span views a constant with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const Encoding> encodings() { return kEncodings; }

// The index is not checked, so op must be a real enumerator. Coprocessor words all get cop1 here;
// the disassembler reads the name from the matching row instead and can tell lwc2 from swc3.
std::string_view mnemonic(Op op) { return kMnemonics[static_cast<std::size_t>(op)]; }

// Gives the Op of the matching table row without searching, and Reserved where there is none, so
// every 32-bit word has a result. It depends on the word alone, which lets the interpreter keep it
// beside the cached word. For example a0020ff0 has opcode 0x28 and is Sb.
Op decode(std::uint32_t word) {
  const Instruction insn(word);
  switch (insn.opcode()) {
    case opcode::kSpecial: return decode_special(insn.funct());
    case opcode::kRegimm: return decode_regimm(insn.rt());
    case 0x02: return Op::J;
    case 0x03: return Op::Jal;
    case 0x04: return Op::Beq;
    case 0x05: return Op::Bne;
    case 0x06: return Op::Blez;
    case 0x07: return Op::Bgtz;
    case 0x08: return Op::Addi;
    case 0x09: return Op::Addiu;
    case 0x0A: return Op::Slti;
    case 0x0B: return Op::Sltiu;
    case 0x0C: return Op::Andi;
    case 0x0D: return Op::Ori;
    case 0x0E: return Op::Xori;
    case 0x0F: return Op::Lui;
    case opcode::kCop0: return decode_cop0(insn);
    // The coprocessor's number is not part of the Op. It stays in the word, and the interpreter
    // takes it from there for the exception's CE field.
    case 0x11: case 0x12: case 0x13: return Op::CopUnusable;
    case 0x20: return Op::Lb;
    case 0x21: return Op::Lh;
    case 0x22: return Op::Lwl;
    case 0x23: return Op::Lw;
    case 0x24: return Op::Lbu;
    case 0x25: return Op::Lhu;
    case 0x26: return Op::Lwr;
    case 0x28: return Op::Sb;
    case 0x29: return Op::Sh;
    case 0x2A: return Op::Swl;
    case 0x2B: return Op::Sw;
    case 0x2E: return Op::Swr;
    // Loads and stores of coprocessors 1 to 3 raise the same exception as their operations, so no
    // address is ever formed for them. The coprocessor 0 forms, 0x30 and 0x38, fall to the
    // default.
    case 0x31: case 0x32: case 0x33: return Op::CopUnusable;
    case 0x39: case 0x3A: case 0x3B: return Op::CopUnusable;
    default: return Op::Reserved;
  }
}

}  // namespace thrice
