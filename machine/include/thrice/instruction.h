// A MIPS-I instruction word with named field accessors, the mnemonic it
// decodes to, and the encoding table that the decoder, the disassembler and
// the opcode sweep test share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace thrice {

// Every instruction the board executes, named by mnemonic. `Reserved` stands
// for any encoding that raises Reserved Instruction; `CopUnusable` for any
// coprocessor 1-3 instruction, which raises Coprocessor Unusable.
enum class Op : std::uint8_t {
  Reserved,
  // SPECIAL
  Sll, Srl, Sra, Sllv, Srlv, Srav, Jr, Jalr, Syscall, Break,
  Mfhi, Mthi, Mflo, Mtlo, Mult, Multu, Div, Divu,
  Add, Addu, Sub, Subu, And, Or, Xor, Nor, Slt, Sltu,
  // REGIMM
  Bltz, Bgez, Bltzal, Bgezal,
  // primary
  J, Jal, Beq, Bne, Blez, Bgtz,
  Addi, Addiu, Slti, Sltiu, Andi, Ori, Xori, Lui,
  Lb, Lh, Lwl, Lw, Lbu, Lhu, Lwr, Sb, Sh, Swl, Sw, Swr,
  // COP0
  Mfc0, Mtc0, Rfe,
  // COP1-COP3 and their loads and stores
  CopUnusable,
};

inline constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::CopUnusable) + 1;

class Instruction {
 public:
  constexpr Instruction() = default;
  constexpr explicit Instruction(std::uint32_t word) : word_(word) {}

  constexpr std::uint32_t word() const { return word_; }
  constexpr unsigned opcode() const { return word_ >> 26; }
  constexpr unsigned rs() const { return (word_ >> 21) & 0x1F; }
  constexpr unsigned rt() const { return (word_ >> 16) & 0x1F; }
  constexpr unsigned rd() const { return (word_ >> 11) & 0x1F; }
  constexpr unsigned shamt() const { return (word_ >> 6) & 0x1F; }
  constexpr unsigned funct() const { return word_ & 0x3F; }
  constexpr std::uint32_t imm() const { return word_ & 0xFFFF; }
  constexpr std::int32_t imm_signed() const { return static_cast<std::int16_t>(word_ & 0xFFFF); }
  constexpr std::uint32_t target() const { return word_ & 0x03FFFFFF; }
  // Where a J or JAL at `pc` goes: the target field within the 256 MiB
  // region of its delay slot.
  constexpr std::uint32_t jump_target(std::uint32_t pc) const { return ((pc + 4) & 0xF0000000) | target() << 2; }
  // Where a taken conditional branch at `pc` goes: relative to its delay slot.
  constexpr std::uint32_t branch_target(std::uint32_t pc) const {
    return pc + 4 + (static_cast<std::uint32_t>(imm_signed()) << 2);
  }
  // The 20-bit code field of SYSCALL and BREAK.
  constexpr std::uint32_t code() const { return (word_ >> 6) & 0xFFFFF; }
  // The coprocessor number of a COPz, LWCz or SWCz instruction.
  constexpr unsigned cop() const { return opcode() & 0x3; }

 private:
  std::uint32_t word_ = 0;
};

// The fields of the primary opcode and the sub-opcode fields that select an
// instruction within a group.
namespace opcode {
inline constexpr unsigned kSpecial = 0x00;
inline constexpr unsigned kRegimm = 0x01;
inline constexpr unsigned kCop0 = 0x10;
}  // namespace opcode

// How an instruction's operands are written in disassembly.
enum class Format : std::uint8_t {
  None,        // syscall, break, rfe (code fields shown when non-zero)
  RdRsRt,      // addu rd,rs,rt
  RdRtShamt,   // sll rd,rt,sa
  RdRtRs,      // sllv rd,rt,rs
  Rs,          // jr rs, mthi rs
  RdRs,        // jalr rd,rs (rd omitted when it is ra)
  Rd,          // mfhi rd
  RsRt,        // mult rs,rt
  ZeroRsRt,    // div zero,rs,rt
  RsRtBranch,  // beq rs,rt,target
  RsBranch,    // bltz rs,target
  Jump,        // j target
  RtRsSimm,    // addiu rt,rs,-1
  RtRsUimm,    // ori rt,rs,0xffff
  RtUimm,      // lui rt,0x8000
  RtMem,       // lw rt,off(base)
  RtCop0,      // mfc0 rt,c0_epc
  Cop,         // coprocessor 1-3 instruction: shown as a word
};

struct Encoding {
  Op op;
  std::string_view mnemonic;
  std::uint32_t match;
  std::uint32_t mask;
  Format format;
};

// The encoding table: a word encodes entry e when (word & e.mask) == e.match.
// At most one entry matches any word; a word that matches none is Reserved.
std::span<const Encoding> encodings();

// The mnemonic for an op, as the disassembler prints it.
std::string_view mnemonic(Op op);

// Decodes a word. Fast: a switch over the fields, kept in agreement with
// the table by a test that sweeps every opcode, funct, rt and rs value.
Op decode(std::uint32_t word);

// The disassembly of one word at `pc`, as "mnemonic operands" with
// register names in the conventional o32 spelling (zero, at, v0, ... ra).
struct Disassembly {
  std::string mnemonic;
  std::string operands;
  std::string text() const { return operands.empty() ? mnemonic : mnemonic + ' ' + operands; }
};
Disassembly disassemble(std::uint32_t word, std::uint32_t pc);

// The conventional name of a general register (0 -> "zero", 29 -> "sp").
std::string_view register_name(unsigned index);

// The conventional name of a coprocessor 0 register of the R3000 family
// (12 -> "c0_sr", 14 -> "c0_epc"), or "" for a number with none.
std::string_view cop0_name(unsigned index);

}  // namespace thrice
