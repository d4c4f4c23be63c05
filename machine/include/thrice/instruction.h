// A MIPS-I instruction word with named field accessors, the mnemonic it
// decodes to, and the encoding table that the decoder, the disassembler and
// the opcode sweep test share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// What each operation is, one row per Op: the translator's decisions and
// the cycle estimate come from here, so a new operation is described once.
enum class OpKind : std::uint8_t {
  Alu,          // register or immediate arithmetic, logic, comparison, LUI
  Shift,
  MulDiv,       // MULT, MULTU, DIV, DIVU
  HiLo,         // MFHI, MTHI, MFLO, MTLO
  Branch,       // conditional, relative to the delay slot
  Jump,         // J, JAL, JR, JALR
  Load,
  Store,
  Trap,         // SYSCALL, BREAK
  Cop0,         // MFC0, MTC0, RFE
  Reserved,     // raises RI (or CpU for a coprocessor 0 word in user mode)
  CopUnusable,  // coprocessor 1-3: raises CpU
};

// Where a branch or jump goes.
enum class Target : std::uint8_t {
  None,      // not a branch: no delay slot
  Offset,    // pc + 4 + offset, when the condition holds
  Region,    // the 256 MiB region of the delay slot (J, JAL)
  Register,  // rs (JR, JALR)
};

enum class AccessDirection : std::uint8_t { None, Load, Store };

// The general register an operation writes, if any.
enum class Writes : std::uint8_t { None, Rd, Rt, Ra };

// The general registers an operation reads: its rs field, its rt field.
enum class Reads : std::uint8_t { None, Rs, Rt, RsRt };

// The register JAL, BLTZAL and BGEZAL link into (ra); JALR links into rd.
inline constexpr unsigned kLinkRegister = 31;

// Which engine takes the operation where the translator runs.
enum class Path : std::uint8_t { Translated, Interpreted };

struct OpFacts {
  Op op;
  OpKind kind;
  Target target;
  AccessDirection direction;  // memory access
  std::uint8_t width;         // bytes it may access (LWL, LWR, SWL, SWR: up to 4)
  Writes writes;
  Reads reads;
  std::uint8_t cycles;        // on an R3000, for the estimate (a multiply or divide: until its result is ready)
  Path path;
};

namespace facts_rows {
using enum OpKind;
using enum Path;
using A = AccessDirection;
using T = Target;
using W = Writes;
using R = Reads;
// clang-format off
inline constexpr std::array<OpFacts, kOpCount> kRows = {{
    // op             kind         target       access    width writes  reads     cycles path
    {Op::Reserved,    Reserved,    T::None,     A::None,  0,    W::None, R::None,  1,  Interpreted},
    {Op::Sll,         Shift,       T::None,     A::None,  0,    W::Rd,   R::Rt,    1,  Translated},
    {Op::Srl,         Shift,       T::None,     A::None,  0,    W::Rd,   R::Rt,    1,  Translated},
    {Op::Sra,         Shift,       T::None,     A::None,  0,    W::Rd,   R::Rt,    1,  Translated},
    {Op::Sllv,        Shift,       T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Srlv,        Shift,       T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Srav,        Shift,       T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Jr,          Jump,        T::Register, A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Jalr,        Jump,        T::Register, A::None,  0,    W::Rd,   R::Rs,    1,  Translated},
    {Op::Syscall,     Trap,        T::None,     A::None,  0,    W::None, R::None,  1,  Interpreted},
    {Op::Break,       Trap,        T::None,     A::None,  0,    W::None, R::None,  1,  Interpreted},
    {Op::Mfhi,        HiLo,        T::None,     A::None,  0,    W::Rd,   R::None,  1,  Translated},
    {Op::Mthi,        HiLo,        T::None,     A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Mflo,        HiLo,        T::None,     A::None,  0,    W::Rd,   R::None,  1,  Translated},
    {Op::Mtlo,        HiLo,        T::None,     A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Mult,        MulDiv,      T::None,     A::None,  0,    W::None, R::RsRt,  12, Translated},
    {Op::Multu,       MulDiv,      T::None,     A::None,  0,    W::None, R::RsRt,  12, Translated},
    {Op::Div,         MulDiv,      T::None,     A::None,  0,    W::None, R::RsRt,  35, Translated},
    {Op::Divu,        MulDiv,      T::None,     A::None,  0,    W::None, R::RsRt,  35, Translated},
    {Op::Add,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Addu,        Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Sub,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Subu,        Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::And,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Or,          Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Xor,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Nor,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Slt,         Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Sltu,        Alu,         T::None,     A::None,  0,    W::Rd,   R::RsRt,  1,  Translated},
    {Op::Bltz,        Branch,      T::Offset,   A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Bgez,        Branch,      T::Offset,   A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Bltzal,      Branch,      T::Offset,   A::None,  0,    W::Ra,   R::Rs,    1,  Translated},
    {Op::Bgezal,      Branch,      T::Offset,   A::None,  0,    W::Ra,   R::Rs,    1,  Translated},
    {Op::J,           Jump,        T::Region,   A::None,  0,    W::None, R::None,  1,  Translated},
    {Op::Jal,         Jump,        T::Region,   A::None,  0,    W::Ra,   R::None,  1,  Translated},
    {Op::Beq,         Branch,      T::Offset,   A::None,  0,    W::None, R::RsRt,  1,  Translated},
    {Op::Bne,         Branch,      T::Offset,   A::None,  0,    W::None, R::RsRt,  1,  Translated},
    {Op::Blez,        Branch,      T::Offset,   A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Bgtz,        Branch,      T::Offset,   A::None,  0,    W::None, R::Rs,    1,  Translated},
    {Op::Addi,        Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Addiu,       Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Slti,        Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Sltiu,       Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Andi,        Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Ori,         Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Xori,        Alu,         T::None,     A::None,  0,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lui,         Alu,         T::None,     A::None,  0,    W::Rt,   R::None,  1,  Translated},
    {Op::Lb,          Load,        T::None,     A::Load,  1,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lh,          Load,        T::None,     A::Load,  2,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lwl,         Load,        T::None,     A::Load,  4,    W::Rt,   R::RsRt,  1,  Interpreted},
    {Op::Lw,          Load,        T::None,     A::Load,  4,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lbu,         Load,        T::None,     A::Load,  1,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lhu,         Load,        T::None,     A::Load,  2,    W::Rt,   R::Rs,    1,  Translated},
    {Op::Lwr,         Load,        T::None,     A::Load,  4,    W::Rt,   R::RsRt,  1,  Interpreted},
    {Op::Sb,          Store,       T::None,     A::Store, 1,    W::None, R::RsRt,  1,  Translated},
    {Op::Sh,          Store,       T::None,     A::Store, 2,    W::None, R::RsRt,  1,  Translated},
    {Op::Swl,         Store,       T::None,     A::Store, 4,    W::None, R::RsRt,  1,  Interpreted},
    {Op::Sw,          Store,       T::None,     A::Store, 4,    W::None, R::RsRt,  1,  Translated},
    {Op::Swr,         Store,       T::None,     A::Store, 4,    W::None, R::RsRt,  1,  Interpreted},
    {Op::Mfc0,        Cop0,        T::None,     A::None,  0,    W::Rt,   R::None,  1,  Interpreted},
    {Op::Mtc0,        Cop0,        T::None,     A::None,  0,    W::None, R::Rt,    1,  Interpreted},
    {Op::Rfe,         Cop0,        T::None,     A::None,  0,    W::None, R::None,  1,  Interpreted},
    {Op::CopUnusable, CopUnusable, T::None,     A::None,  0,    W::None, R::None,  1,  Interpreted},
}};
// clang-format on
}  // namespace facts_rows

inline constexpr const std::array<OpFacts, kOpCount>& kOpFacts = facts_rows::kRows;

// Every operation has its row, in the order of the enum.
static_assert([] {
  for (std::size_t i = 0; i < kOpCount; ++i) {
    if (kOpFacts[i].op != static_cast<Op>(i)) return false;
  }
  return true;
}());

constexpr const OpFacts& facts(Op op) { return kOpFacts[static_cast<std::size_t>(op)]; }

// A branch or jump that writes a register writes its return address there:
// it links.
constexpr bool links(Op op) { return facts(op).target != Target::None && facts(op).writes != Writes::None; }

// The general registers an operation reads: its rs field, its rt field.
struct OperandReads {
  bool rs = false, rt = false;
};

constexpr OperandReads operand_reads(Op op) {
  const Reads r = facts(op).reads;
  return {r == Reads::Rs || r == Reads::RsRt, r == Reads::Rt || r == Reads::RsRt};
}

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

// The general register an instruction writes, by its row; 0 when it
// writes none (a write to $0 is none either).
constexpr unsigned destination(Op op, Instruction insn) {
  switch (facts(op).writes) {
    case Writes::None: return 0;
    case Writes::Rd: return insn.rd();
    case Writes::Rt: return insn.rt();
    case Writes::Ra: return kLinkRegister;
  }
  return 0;
}

// The fields of the primary opcode and the sub-opcode fields that select an
// instruction within a group.
namespace opcode {
inline constexpr unsigned kSpecial = 0x00;
inline constexpr unsigned kRegimm = 0x01;
inline constexpr unsigned kCop0 = 0x10;
inline constexpr unsigned kLwc0 = 0x30;
inline constexpr unsigned kSwc0 = 0x38;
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

// Decodes a word. Fast: lookup tables over the fields, built from the
// encoding table at compile time (decode.cpp).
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

// Where a branch or jump with a target fixed in its word goes when taken
// (J, JAL and the conditional branches); nullopt for every other operation,
// JR and JALR included, which go where a register says.
constexpr std::optional<std::uint32_t> fixed_target(Op op, Instruction insn, std::uint32_t pc) {
  switch (facts(op).target) {
    case Target::Offset: return insn.branch_target(pc);
    case Target::Region: return insn.jump_target(pc);
    case Target::None:
    case Target::Register: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace thrice
