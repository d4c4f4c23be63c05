// The encoding table against the decoder: every primary opcode, SPECIAL
// funct, REGIMM rt and COP0 rs value (and the COP0 functions) decodes to
// exactly one table entry or to Reserved, and the fast decoder, built from
// the table, agrees with it on every setting of the bits the table looks
// at. The cross assembler supplies an independent encoding of each
// instruction, and the disassembler is checked against the GNU spelling.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "thrice/bytes.h"
#include "thrice/instruction.h"

namespace thrice {
namespace {

std::string hex(std::uint32_t word) {
  std::ostringstream out;
  out << "0x" << std::hex << word;
  return out.str();
}

// The table's verdict on a word: the one entry that matches, or Reserved.
// Fails the test when more than one entry matches.
Op table_decode(std::uint32_t word) {
  const Encoding* found = nullptr;
  for (const Encoding& e : encodings()) {
    if ((word & e.mask) != e.match) continue;
    EXPECT_EQ(found, nullptr) << hex(word) << " matches both " << found->mnemonic << " and " << e.mnemonic;
    found = &e;
  }
  return found == nullptr ? Op::Reserved : found->op;
}

void expect_agree(std::uint32_t word) {
  EXPECT_EQ(decode(word), table_decode(word)) << hex(word) << " decodes as " << mnemonic(decode(word));
}

// Sets every bit outside `fixed` from `noise`, so that the sweep also sees
// the fields a group does not select on.
std::uint32_t with_noise(std::uint32_t word, std::uint32_t fixed, std::uint32_t noise) {
  return (word & fixed) | (noise & ~fixed);
}

TEST(Decode, EverySelectorValueDecodesToOneEntryOrReserved) {
  std::mt19937 random(1234);
  constexpr std::uint32_t kPrimary = 0xFC000000;
  std::set<Op> seen;
  auto sweep = [&](std::uint32_t word, std::uint32_t fixed) {
    expect_agree(word);
    for (int i = 0; i < 16; ++i) expect_agree(with_noise(word, fixed, random()));
    seen.insert(decode(word));
  };
  for (std::uint32_t op = 0; op < 64; ++op) sweep(op << 26, kPrimary);
  for (std::uint32_t funct = 0; funct < 64; ++funct) sweep(funct, kPrimary | 0x3F);
  for (std::uint32_t rt = 0; rt < 32; ++rt) sweep(opcode::kRegimm << 26 | rt << 16, kPrimary | 0x1F << 16);
  for (std::uint32_t rs = 0; rs < 32; ++rs) sweep(opcode::kCop0 << 26 | rs << 21, kPrimary | 0x1F << 21);
  // With the CO bit set, the function field selects.
  for (std::uint32_t rs = 0x10; rs < 0x20; ++rs) {
    for (std::uint32_t funct = 0; funct < 64; ++funct) {
      sweep(opcode::kCop0 << 26 | rs << 21 | funct, kPrimary | 0x1F << 21 | 0x3F);
    }
  }
  // Every instruction of the board is reachable.
  for (std::size_t i = 0; i < kOpCount; ++i) EXPECT_TRUE(seen.contains(static_cast<Op>(i))) << i;
}

// Every word the table can tell apart: each setting of every bit that any
// entry looks at, with the other bits from noise, so that the decoder
// built from the table is held to it over the whole of what it selects on.
TEST(Decode, EverySettingOfTheSelectedBitsAgreesWithTable) {
  std::uint32_t selected = 0;
  for (const Encoding& e : encodings()) selected |= e.mask;
  ASSERT_EQ(selected, 0xFFFF003Fu);  // opcode, rs, rt and funct
  std::mt19937 random(7);
  std::uint32_t bits = 0;
  std::size_t words = 0, disagreements = 0;
  do {
    const std::uint32_t word = with_noise(bits, selected, random());
    const Op fast = decode(word);
    // The table's verdict, by a plain scan (overlaps are the sweep's job).
    Op slow = Op::Reserved;
    for (const Encoding& e : encodings()) {
      if ((word & e.mask) == e.match) slow = e.op;
    }
    if (fast != slow && ++disagreements <= 10) {
      ADD_FAILURE() << hex(word) << " decodes as " << mnemonic(fast) << ", the table says " << mnemonic(slow);
    }
    ++words;
    bits = (bits - selected) & selected;  // the next setting of the selected bits
  } while (bits != 0);
  EXPECT_EQ(words, std::size_t{1} << 22);
  EXPECT_EQ(disagreements, 0u);
}

TEST(Decode, RandomWordsAgreeWithTable) {
  std::mt19937 random(99);
  for (int i = 0; i < 200000; ++i) expect_agree(random());
}

TEST(Decode, GroupsDecodeAsTheBoardDefines) {
  struct Case {
    std::uint32_t word;
    Op op;
  };
  const std::vector<Case> cases = {
      {0x00000001, Op::Reserved},  // SPECIAL funct 1
      {0x00000005, Op::Reserved},
      {0x0000000F, Op::Reserved},  // SYNC is not MIPS-I
      {0x0000002C, Op::Reserved},
      {0x00000034, Op::Reserved},  // TEQ is not MIPS-I
      {0x04020000, Op::Reserved},  // BLTZL is not MIPS-I
      {0x040C0000, Op::Reserved},  // TEQI is not MIPS-I
      {0x04100000, Op::Bltzal},
      {0x04110000, Op::Bgezal},
      {0x40400000, Op::Reserved},  // CFC0
      {0x40C00000, Op::Reserved},  // CTC0
      {0x41000000, Op::Reserved},  // BC0F
      {0x42000001, Op::Reserved},  // TLBR: the board has no TLB
      {0x42000002, Op::Reserved},  // TLBWI
      {0x42000008, Op::Reserved},  // TLBP
      {0x42000018, Op::Reserved},  // ERET is not MIPS-I
      {0x42000010, Op::Rfe},
      {0x43FFFFD0, Op::Rfe},       // RFE ignores the bits between CO and funct
      {0x44000000, Op::CopUnusable},
      {0x4BFFFFFF, Op::CopUnusable},
      {0x4C000000, Op::CopUnusable},
      {0x50000000, Op::Reserved},  // BEQL is not MIPS-I
      {0x70000002, Op::Reserved},  // SPECIAL2 MUL is not MIPS-I
      {0x88000000, Op::Lwl},
      {0x9C000000, Op::Reserved},
      {0xAC000000, Op::Sw},
      {0xBC000000, Op::Reserved},  // CACHE
      {0xC0000000, Op::Reserved},  // LWC0
      {0xC4000000, Op::CopUnusable},
      {0xCC000000, Op::CopUnusable},
      {0xD4000000, Op::Reserved},  // LDC1 is not MIPS-I
      {0xE0000000, Op::Reserved},  // SWC0
      {0xEC000000, Op::CopUnusable},
      {0xFC000000, Op::Reserved},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.word), c.op) << hex(c.word);
}

// Disassembly of an assembled instruction at `pc`, in the spelling of
// objdump -M no-aliases.
struct DisasmCase {
  std::string source;
  Op op;
  std::string text;
};

class Assembled : public test::AsmTest {};

TEST_F(Assembled, AssemblerEncodingsDecodeAndDisassemble) {
  constexpr std::uint32_t kBase = 0x100;
  const std::vector<DisasmCase> cases = {
      {"sll $v0, $v1, 31", Op::Sll, "sll v0,v1,0x1f"},
      {"srl $v0, $v1, 1", Op::Srl, "srl v0,v1,0x1"},
      {"sra $t0, $t1, 0", Op::Sra, "sra t0,t1,0x0"},
      {"sllv $v0, $v1, $a0", Op::Sllv, "sllv v0,v1,a0"},
      {"srlv $v0, $v1, $a0", Op::Srlv, "srlv v0,v1,a0"},
      {"srav $v0, $v1, $a0", Op::Srav, "srav v0,v1,a0"},
      {"jr $ra", Op::Jr, "jr ra"},
      {"jalr $v0", Op::Jalr, "jalr v0"},
      {"jalr $v1, $v0", Op::Jalr, "jalr v1,v0"},
      {"syscall", Op::Syscall, "syscall"},
      {"syscall 5", Op::Syscall, "syscall 0x5"},
      {"break", Op::Break, "break"},
      {"break 7", Op::Break, "break 0x7"},
      {"break 7, 3", Op::Break, "break 0x7,0x3"},
      {"mfhi $v0", Op::Mfhi, "mfhi v0"},
      {"mthi $s0", Op::Mthi, "mthi s0"},
      {"mflo $s8", Op::Mflo, "mflo s8"},
      {"mtlo $gp", Op::Mtlo, "mtlo gp"},
      {"mult $a0, $a1", Op::Mult, "mult a0,a1"},
      {"multu $a2, $a3", Op::Multu, "multu a2,a3"},
      {"div $zero, $a0, $a1", Op::Div, "div zero,a0,a1"},
      {"divu $zero, $t8, $t9", Op::Divu, "divu zero,t8,t9"},
      {"add $k0, $k1, $at", Op::Add, "add k0,k1,at"},
      {"addu $v0, $a0, $a1", Op::Addu, "addu v0,a0,a1"},
      {"sub $t2, $t3, $t4", Op::Sub, "sub t2,t3,t4"},
      {"subu $t5, $t6, $t7", Op::Subu, "subu t5,t6,t7"},
      {"and $s1, $s2, $s3", Op::And, "and s1,s2,s3"},
      {"or $s4, $s5, $s6", Op::Or, "or s4,s5,s6"},
      {"xor $s7, $zero, $sp", Op::Xor, "xor s7,zero,sp"},
      {"nor $v0, $v0, $zero", Op::Nor, "nor v0,v0,zero"},
      {"slt $v0, $a0, $a1", Op::Slt, "slt v0,a0,a1"},
      {"sltu $v0, $a0, $a1", Op::Sltu, "sltu v0,a0,a1"},
      {"bltz $a0, . - 16", Op::Bltz, "bltz a0,%-16"},
      {"bgez $a0, . + 8", Op::Bgez, "bgez a0,%+8"},
      {"bltzal $a0, . + 4", Op::Bltzal, "bltzal a0,%+4"},
      {"bgezal $zero, . + 0x100", Op::Bgezal, "bgezal zero,%+256"},
      {"j 0x2000", Op::J, "j 2000"},
      {"jal 0x0ffffffc", Op::Jal, "jal ffffffc"},
      {"beq $a0, $a1, . + 12", Op::Beq, "beq a0,a1,%+12"},
      {"bne $a0, $zero, . - 4", Op::Bne, "bne a0,zero,%-4"},
      {"blez $t0, . + 4", Op::Blez, "blez t0,%+4"},
      {"bgtz $t0, . + 4", Op::Bgtz, "bgtz t0,%+4"},
      {"addi $v0, $v1, -32768", Op::Addi, "addi v0,v1,-32768"},
      {"addiu $v0, $v1, -1", Op::Addiu, "addiu v0,v1,-1"},
      {"slti $v0, $v1, 32767", Op::Slti, "slti v0,v1,32767"},
      {"sltiu $v0, $v1, -1", Op::Sltiu, "sltiu v0,v1,-1"},
      {"andi $v0, $v1, 0xffff", Op::Andi, "andi v0,v1,0xffff"},
      {"ori $v0, $v1, 0x8000", Op::Ori, "ori v0,v1,0x8000"},
      {"xori $v0, $v1, 1", Op::Xori, "xori v0,v1,0x1"},
      {"lui $v0, 0x8000", Op::Lui, "lui v0,0x8000"},
      {"lb $v0, -1($sp)", Op::Lb, "lb v0,-1(sp)"},
      {"lh $v0, 2($sp)", Op::Lh, "lh v0,2(sp)"},
      {"lwl $v0, 3($a0)", Op::Lwl, "lwl v0,3(a0)"},
      {"lw $v0, -8($sp)", Op::Lw, "lw v0,-8(sp)"},
      {"lbu $v0, 0($a0)", Op::Lbu, "lbu v0,0(a0)"},
      {"lhu $v0, 32766($a0)", Op::Lhu, "lhu v0,32766(a0)"},
      {"lwr $v0, 0($a0)", Op::Lwr, "lwr v0,0(a0)"},
      {"sb $v0, 0($v1)", Op::Sb, "sb v0,0(v1)"},
      {"sh $v0, -32768($v1)", Op::Sh, "sh v0,-32768(v1)"},
      {"swl $v0, 1($v1)", Op::Swl, "swl v0,1(v1)"},
      {"sw $ra, 28($sp)", Op::Sw, "sw ra,28(sp)"},
      {"swr $v0, 2($v1)", Op::Swr, "swr v0,2(v1)"},
      {"mfc0 $v0, $12", Op::Mfc0, "mfc0 v0,c0_sr"},
      {"mtc0 $v0, $13", Op::Mtc0, "mtc0 v0,c0_cause"},
      {"mfc0 $k0, $14", Op::Mfc0, "mfc0 k0,c0_epc"},
      {"mfc0 $k0, $8", Op::Mfc0, "mfc0 k0,c0_badvaddr"},
      {"mfc0 $k0, $15", Op::Mfc0, "mfc0 k0,c0_prid"},
      {"rfe", Op::Rfe, "rfe"},
      {"lwc1 $f2, 4($v1)", Op::CopUnusable, "lwc1 $f2,4(v1)"},
      {"swc2 $2, 4($v1)", Op::CopUnusable, "swc2 $2,4(v1)"},
      {".word 0x0000003f", Op::Reserved, ".word 0x3f"},
  };
  std::string source;
  for (const DisasmCase& c : cases) source += c.source + "\n";
  const std::vector<std::uint8_t> bytes = test::assemble(source, kBase);
  ASSERT_GE(bytes.size(), 4 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DisasmCase& c = cases[i];
    SCOPED_TRACE(c.source);
    const std::uint32_t pc = kBase + static_cast<std::uint32_t>(4 * i);
    const std::uint32_t word = load_be32(&bytes[4 * i]);
    EXPECT_EQ(decode(word), c.op);
    if (c.op != Op::CopUnusable && c.op != Op::Reserved) {
      EXPECT_EQ(mnemonic(c.op), c.source.substr(0, c.source.find(' ')));
    }
    // Branch targets are written relative to pc in the table ("%+8").
    std::string expected = c.text;
    if (const auto at = expected.find('%'); at != std::string::npos) {
      const std::uint32_t target = pc + static_cast<std::uint32_t>(std::stoi(expected.substr(at + 1)));
      std::ostringstream spelled;
      spelled << std::hex << target;
      expected = expected.substr(0, at) + spelled.str();
    }
    EXPECT_EQ(disassemble(word, pc).text(), expected);
  }
}

TEST(Disassemble, RegisterNames) {
  EXPECT_EQ(register_name(0), "zero");
  EXPECT_EQ(register_name(29), "sp");
  EXPECT_EQ(register_name(30), "s8");
  EXPECT_EQ(register_name(31), "ra");
}

}  // namespace
}  // namespace thrice
