// An independent check of the decoder and the instruction semantics:
// random MIPS-I sequences run on the machine and on unicorn's MIPS32
// big-endian core, and the registers, HI/LO and a scratch RAM area must
// agree afterwards.
//
// The sequences stay inside what the two architectures define alike:
// no exceptions (an ADD, ADDI or SUB that would overflow becomes its
// unsigned form), no division by zero (the divisor is forced odd first),
// only forward branches with a plain instruction in each delay slot, and
// loads and stores through one base register that points into the scratch
// area. MIPS32 has no load delay either, so every instruction sees the
// results of the one before.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "thrice/machine.h"

namespace thrice {
namespace {

constexpr std::uint32_t kCode = 0x1000;
constexpr std::uint32_t kScratch = 0x8000;
constexpr std::uint32_t kScratchSize = 0x1000;
constexpr unsigned kBase = 28;  // holds kScratchBase and is never written
constexpr std::uint32_t kScratchBase = kScratch + kScratchSize / 2;
constexpr int kSequences = 3000;
constexpr int kGroups = 40;

// Encodings, written out from the architecture manual rather than taken
// from the machine's table.
std::uint32_t r_type(unsigned funct, unsigned rs, unsigned rt, unsigned rd, unsigned shamt = 0) {
  return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
std::uint32_t i_type(unsigned op, unsigned rs, unsigned rt, std::uint32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
std::uint32_t regimm(unsigned rt, unsigned rs, std::uint32_t offset) { return i_type(0x01, rs, rt, offset); }

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  unsigned any_reg() { return pick(32); }
  // A destination: anything but the scratch base ($0 included, now and
  // then, unless `nonzero`).
  unsigned dest(bool nonzero = false) {
    for (;;) {
      const unsigned r = pick(32);
      if (r != kBase && (r != 0 || !nonzero)) return r;
    }
  }
  std::uint32_t value() {
    static constexpr std::array<std::uint32_t, 8> kEdges = {0,          1,          0xFFFFFFFF, 0x80000000,
                                                            0x7FFFFFFF, 0x0000FFFF, 0xFFFF8000, 0x00008000};
    switch (pick(4)) {
      case 0: return kEdges[pick(kEdges.size())];
      case 1: return pick(64);
      default: return static_cast<std::uint32_t>(random_());
    }
  }
  std::uint32_t imm() { return pick(3) == 0 ? value() & 0xFFFF : static_cast<std::uint32_t>(random_()) & 0xFFFF; }

  // One instruction that neither branches nor needs a partner.
  std::uint32_t plain() {
    // add addu sub subu and or xor nor slt sltu
    static constexpr std::array<unsigned, 10> kAlu = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
    // addi addiu slti sltiu andi ori xori
    static constexpr std::array<unsigned, 7> kImm = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    // lb lbu lh lhu lw lwl lwr
    static constexpr std::array<unsigned, 7> kLoads = {0x20, 0x24, 0x21, 0x25, 0x23, 0x22, 0x26};
    // sb sh sw swl swr
    static constexpr std::array<unsigned, 5> kStores = {0x28, 0x29, 0x2B, 0x2A, 0x2E};
    switch (pick(12)) {
      case 0:
      case 1: return r_type(kAlu[pick(kAlu.size())], any_reg(), any_reg(), dest());
      case 2: return r_type(std::array{0x00u, 0x02u, 0x03u}[pick(3)], 0, any_reg(), dest(), pick(32));  // sll srl sra
      case 3: return r_type(std::array{0x04u, 0x06u, 0x07u}[pick(3)], any_reg(), any_reg(), dest());  // sllv srlv srav
      case 4:
      case 5: return i_type(kImm[pick(kImm.size())], any_reg(), dest(), imm());
      case 6: return i_type(0x0F, 0, dest(), imm());  // lui
      case 7: return r_type(std::array{0x18u, 0x19u}[pick(2)], any_reg(), any_reg(), 0);  // mult multu
      case 8: return r_type(std::array{0x10u, 0x12u}[pick(2)], 0, 0, dest());              // mfhi mflo
      case 9: return r_type(std::array{0x11u, 0x13u}[pick(2)], any_reg(), 0, 0);           // mthi mtlo
      case 10: {
        const unsigned op = kLoads[pick(kLoads.size())];
        return i_type(op, kBase, dest(), offset(op == 0x21 || op == 0x25 ? 2 : op == 0x23 ? 4 : 1));
      }
      default: {
        const unsigned op = kStores[pick(kStores.size())];
        return i_type(op, kBase, any_reg(), offset(op == 0x29 ? 2 : op == 0x2B ? 4 : 1));
      }
    }
  }

  // A random sequence, as groups of instructions: branches land only on
  // group starts, so a division never loses the instruction that makes its
  // divisor non-zero.
  std::vector<std::uint32_t> sequence() {
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<int> branch_groups;
    for (int g = 0; g < kGroups; ++g) {
      switch (pick(10)) {
        case 0: {
          // A division; its divisor is made odd first.
          const unsigned rs = any_reg(), rt = dest(true);
          groups.push_back({i_type(0x0D, rt, rt, 1), r_type(std::array{0x1Au, 0x1Bu}[pick(2)], rs, rt, 0)});
          break;
        }
        case 1:
        case 2:
          if (g + 1 < kGroups) {
            groups.push_back({0, plain()});  // the branch is filled in below
            branch_groups.push_back(g);
            break;
          }
          [[fallthrough]];
        default: groups.push_back({plain()});
      }
    }
    std::vector<std::uint32_t> starts;  // word index of each group, and of the end
    std::uint32_t at = 0;
    for (const auto& group : groups) {
      starts.push_back(at);
      at += static_cast<std::uint32_t>(group.size());
    }
    starts.push_back(at);
    for (int g : branch_groups) {
      const std::uint32_t from = starts[g];
      const std::uint32_t to = starts[g + 1 + pick(static_cast<unsigned>(groups.size()) - g)];
      const std::uint32_t offset = to - from - 1;
      const std::uint32_t target = (kCode >> 2) + to;
      const unsigned rs = any_reg(), rt = any_reg();
      std::uint32_t word = 0;
      switch (pick(10)) {
        case 0: word = i_type(0x04, rs, rt, offset); break;     // beq
        case 1: word = i_type(0x05, rs, rt, offset); break;     // bne
        case 2: word = i_type(0x06, rs, 0, offset); break;      // blez
        case 3: word = i_type(0x07, rs, 0, offset); break;      // bgtz
        case 4: word = regimm(0x00, rs, offset); break;         // bltz
        case 5: word = regimm(0x01, rs, offset); break;         // bgez
        case 6: word = regimm(0x10, rs == 31 ? 0 : rs, offset); break;  // bltzal
        case 7: word = regimm(0x11, rs == 31 ? 0 : rs, offset); break;  // bgezal
        case 8: word = 0x02u << 26 | target; break;              // j
        default: word = 0x03u << 26 | target; break;             // jal
      }
      groups[g][0] = word;
    }
    std::vector<std::uint32_t> words;
    for (const auto& group : groups) words.insert(words.end(), group.begin(), group.end());
    return words;
  }

  std::array<std::uint32_t, 32> registers() {
    std::array<std::uint32_t, 32> regs{};
    for (unsigned i = 1; i < 32; ++i) regs[i] = value();
    regs[kBase] = kScratchBase;
    return regs;
  }
  std::vector<std::uint8_t> scratch() {
    std::vector<std::uint8_t> bytes(kScratchSize);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random_());
    return bytes;
  }
  std::uint32_t word() { return static_cast<std::uint32_t>(random_()); }

 private:
  unsigned pick(std::size_t n) { return static_cast<unsigned>(random_() % n); }
  // A displacement from the base that stays inside the scratch area.
  std::uint32_t offset(unsigned alignment) {
    const std::int32_t span = static_cast<std::int32_t>(kScratchSize / 2);
    const std::int32_t d = static_cast<std::int32_t>(random_() % kScratchSize) - span;
    return static_cast<std::uint32_t>(d) & ~(alignment - 1) & 0xFFFF;
  }

  std::mt19937 random_;
};

struct Input {
  std::vector<std::uint32_t> code;
  std::array<std::uint32_t, 32> regs;
  std::uint32_t hi, lo;
  std::vector<std::uint8_t> scratch;
};

struct Output {
  std::array<std::uint32_t, 32> regs{};
  std::uint32_t hi = 0, lo = 0, pc = 0;
  std::vector<std::uint8_t> scratch;
};

std::vector<std::uint8_t> bytes_of(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return out;
}

std::uint32_t end_of(const Input& in) { return kCode + 4 * static_cast<std::uint32_t>(in.code.size()); }

// Runs on the machine. Returns the index of an instruction that raised Ov
// (for the caller to replace), or -1 when the sequence ran to its end.
int run_machine(const Input& in, Output& out) {
  Machine m;
  EXPECT_TRUE(m.write_memory(kCode, bytes_of(in.code)));
  EXPECT_TRUE(m.write_memory(kScratch, in.scratch));
  for (unsigned i = 1; i < 32; ++i) m.set_reg(i, in.regs[i]);
  m.set_hi(in.hi);
  m.set_lo(in.lo);
  m.set_pc(kCode);
  const std::uint32_t end = end_of(in);
  for (std::size_t steps = 0; m.pc() != end && steps < 4 * in.code.size(); ++steps) {
    const Event e = m.step();
    if (e.kind == Event::Kind::Exception) {
      EXPECT_EQ(e.exc, ExcCode::Ov) << "at " << e.pc;
      return static_cast<int>((e.pc - kCode) / 4);
    }
  }
  for (unsigned i = 0; i < 32; ++i) out.regs[i] = m.reg(i);
  out.hi = m.hi();
  out.lo = m.lo();
  out.pc = m.pc();
  out.scratch.resize(kScratchSize);
  EXPECT_TRUE(m.read_memory(kScratch, out.scratch));
  return -1;
}

// The unsigned form of a trapping ADD, ADDI or SUB.
std::uint32_t without_trap(std::uint32_t word) {
  const unsigned op = word >> 26, funct = word & 0x3F;
  if (op == 0x08) return (word & 0x03FFFFFF) | 0x09u << 26;
  if (op == 0x00 && (funct == 0x20 || funct == 0x22)) return word | 1;
  ADD_FAILURE() << "unexpected overflow in " << std::hex << word;
  return word;
}

class Unicorn {
 public:
  Unicorn() {
    ok_ = uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &uc_) == UC_ERR_OK &&
          uc_mem_map(uc_, 0, 0x10000, UC_PROT_ALL) == UC_ERR_OK;
  }
  ~Unicorn() {
    if (uc_ != nullptr) uc_close(uc_);
  }
  Unicorn(const Unicorn&) = delete;
  Unicorn& operator=(const Unicorn&) = delete;
  bool ok() const { return ok_; }

  uc_err run(const Input& in, Output& out) {
    const std::vector<std::uint8_t> code = bytes_of(in.code);
    const std::uint32_t end = end_of(in);
    uc_err err = uc_mem_write(uc_, kCode, code.data(), code.size());
    if (err == UC_ERR_OK) err = uc_mem_write(uc_, kScratch, in.scratch.data(), in.scratch.size());
    // The previous sequence's translations must not survive.
    if (err == UC_ERR_OK) err = uc_ctl_remove_cache(uc_, std::uint64_t{kCode}, std::uint64_t{kScratch});
    for (int i = 1; i < 32 && err == UC_ERR_OK; ++i) err = write(UC_MIPS_REG_0 + i, in.regs[i]);
    if (err == UC_ERR_OK) err = write(UC_MIPS_REG_HI, in.hi);
    if (err == UC_ERR_OK) err = write(UC_MIPS_REG_LO, in.lo);
    if (err == UC_ERR_OK) err = uc_emu_start(uc_, kCode, end, 0, 0);
    for (int i = 0; i < 32 && err == UC_ERR_OK; ++i) err = read(UC_MIPS_REG_0 + i, out.regs[i]);
    if (err == UC_ERR_OK) err = read(UC_MIPS_REG_HI, out.hi);
    if (err == UC_ERR_OK) err = read(UC_MIPS_REG_LO, out.lo);
    out.scratch.resize(kScratchSize);
    if (err == UC_ERR_OK) err = uc_mem_read(uc_, kScratch, out.scratch.data(), out.scratch.size());
    return err;
  }

 private:
  uc_err write(int reg, std::uint32_t value) { return uc_reg_write(uc_, reg, &value); }
  uc_err read(int reg, std::uint32_t& value) { return uc_reg_read(uc_, reg, &value); }

  uc_engine* uc_ = nullptr;
  bool ok_ = false;
};

std::string listing(const std::vector<std::uint32_t>& code) {
  std::ostringstream out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const std::uint32_t pc = kCode + static_cast<std::uint32_t>(4 * i);
    out << std::hex << pc << ": " << code[i] << "  " << disassemble(code[i], pc).text() << "\n";
  }
  return out.str();
}

TEST(Unicorn, RandomSequencesAgree) {
  Unicorn uc;
  if (!uc.ok()) GTEST_SKIP() << "unicorn could not open a MIPS32 big-endian engine";
  Generator gen(20240601);
  int failures = 0;
  for (int n = 0; n < kSequences && failures < 3; ++n) {
    Input in{gen.sequence(), gen.registers(), gen.word(), gen.word(), gen.scratch()};
    Output ours;
    for (int trapped; (trapped = run_machine(in, ours)) >= 0;) {
      const std::uint32_t replaced = without_trap(in.code[trapped]);
      ASSERT_NE(replaced, in.code[trapped]) << "sequence " << n << "\n" << listing(in.code);
      in.code[trapped] = replaced;
    }

    Output theirs;
    ASSERT_EQ(uc.run(in, theirs), UC_ERR_OK) << "sequence " << n << "\n" << listing(in.code);
    // Unicorn's pc after a stop names the start of its last translated
    // block, so only the machine's is checked: it ran to the end.
    EXPECT_EQ(ours.pc, end_of(in)) << "sequence " << n;
    const bool same =
        ours.regs == theirs.regs && ours.hi == theirs.hi && ours.lo == theirs.lo && ours.scratch == theirs.scratch;
    if (same) continue;
    ++failures;
    std::ostringstream diff;
    diff << std::hex;
    for (unsigned i = 0; i < 32; ++i) {
      if (ours.regs[i] != theirs.regs[i]) {
        diff << "$" << std::dec << i << std::hex << " " << ours.regs[i] << " vs " << theirs.regs[i] << "\n";
      }
    }
    if (ours.hi != theirs.hi) diff << "hi " << ours.hi << " vs " << theirs.hi << "\n";
    if (ours.lo != theirs.lo) diff << "lo " << ours.lo << " vs " << theirs.lo << "\n";
    for (std::uint32_t i = 0; i < kScratchSize; ++i) {
      if (ours.scratch[i] != theirs.scratch[i]) {
        diff << "mem " << kScratch + i << " " << unsigned{ours.scratch[i]} << " vs " << unsigned{theirs.scratch[i]}
             << "\n";
      }
    }
    ADD_FAILURE() << "sequence " << n << " differs (machine vs unicorn):\n" << diff.str() << listing(in.code);
  }
}

}  // namespace
}  // namespace thrice
