// The encoding table and the fast decoder built from it.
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

// The fast decoder, built from the encoding table at compile time: a tree
// of lookup tables, each indexed by one field of the word. A node covers
// the words that agree on the bits its ancestors looked at; it selects on
// the bits that every entry still possible there looks at (the primary
// opcode at the root, then funct for SPECIAL, rt for REGIMM, the CO bit and
// rs or funct for COP0), and a slot whose entries are all decided holds
// the op. A new entry in the table is decoded without a change here.
namespace tree {

// A slot holds an op, or with kNodeBit set the index of the node below.
constexpr std::uint8_t kNodeBit = 0x80;
static_assert(kOpCount < kNodeBit);

struct Node {
  std::uint8_t shift = 0, width = 0;  // the field: (word >> shift) & ((1 << width) - 1)
  std::uint16_t first = 0;            // its slots: [first, first + 2^width)
};

constexpr std::size_t kMaxNodes = 32, kMaxSlots = 1024;

struct Tree {
  std::array<Node, kMaxNodes> nodes{};
  std::array<std::uint8_t, kMaxSlots> slots{};
  std::size_t node_count = 0, slot_count = 0;
};

// Whether entry e is still possible for a word whose bits under `known`
// are those of `value`.
constexpr bool possible(const Encoding& e, std::uint32_t known, std::uint32_t value) {
  return ((e.match ^ value) & e.mask & known) == 0;
}

// The highest run of consecutive set bits in `bits` (non-zero), at most
// eight wide, as {shift, width}.
constexpr std::array<unsigned, 2> highest_run(std::uint32_t bits) {
  unsigned top = 31;
  while ((bits >> top & 1) == 0) --top;
  unsigned low = top;
  while (low > 0 && (bits >> (low - 1) & 1) != 0 && top - low + 1 < 8) --low;
  return {low, top - low + 1};
}

// The node for the words whose bits under `known` are `value`; returns its
// slot's contents (an op, or kNodeBit | node index).
constexpr std::uint8_t build(Tree& t, std::uint32_t known, std::uint32_t value) {
  // What the entries still possible here look at beyond what is known:
  // the bits they all look at, and the bits any of them does.
  std::uint32_t common = ~0u, any = 0;
  const Encoding* only = nullptr;
  std::size_t count = 0;
  for (const Encoding& e : kEncodings) {
    if (!possible(e, known, value)) continue;
    common &= e.mask & ~known;
    any |= e.mask & ~known;
    only = &e;
    ++count;
  }
  if (count == 0) return static_cast<std::uint8_t>(Op::Reserved);
  // When nothing is left to look at, the entry possible here matches every
  // word here; two would match one word, which the table never allows.
  if (any == 0) {
    if (count > 1) throw "two entries of the encoding table match one word";
    return static_cast<std::uint8_t>(only->op);
  }
  // Entries that do not look at the field chosen are possible on both
  // sides of it, so any bit some entry looks at divides correctly; the
  // bits they all look at divide best.
  const auto [shift, width] = highest_run(common != 0 ? common : any);
  const std::size_t index = t.node_count++;
  const std::size_t first = t.slot_count;
  t.slot_count += std::size_t{1} << width;
  if (t.node_count > kMaxNodes || t.slot_count > kMaxSlots) throw "the decode tree needs more room";
  t.nodes[index] = Node{static_cast<std::uint8_t>(shift), static_cast<std::uint8_t>(width),
                        static_cast<std::uint16_t>(first)};
  const std::uint32_t field = ((1u << width) - 1) << shift;
  for (std::uint32_t v = 0; v < (1u << width); ++v) {
    t.slots[first + v] = build(t, known | field, value | v << shift);
  }
  return static_cast<std::uint8_t>(kNodeBit | index);
}

constexpr Tree kTree = [] {
  Tree t;
  // Every entry looks at the primary opcode, so the root is a node.
  if (build(t, 0, 0) != kNodeBit) throw "the decode tree has no root";
  return t;
}();

constexpr Op walk(std::uint32_t word) {
  const Node* node = &kTree.nodes[0];
  for (;;) {
    const std::uint8_t slot = kTree.slots[node->first + ((word >> node->shift) & ((1u << node->width) - 1))];
    if ((slot & kNodeBit) == 0) return static_cast<Op>(slot);
    node = &kTree.nodes[slot & ~kNodeBit];
  }
}

// Each entry's own encoding, with the bits it ignores clear and set,
// decodes to it (the tests sweep every other word).
static_assert([] {
  for (const Encoding& e : kEncodings) {
    if (walk(e.match) != e.op || walk(e.match | ~e.mask) != e.op) return false;
  }
  return true;
}());

}  // namespace tree

}  // namespace

// The span views a constant with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const Encoding> encodings() { return kEncodings; }

// The index is not checked, so op must be a real enumerator. Coprocessor words all get cop1 here;
// the disassembler reads the name from the matching row instead and can tell lwc2 from swc3.
std::string_view mnemonic(Op op) { return kMnemonics[static_cast<std::size_t>(op)]; }

Op decode(std::uint32_t word) { return tree::walk(word); }

}  // namespace thrice
