// The seeded random program generator (see thrice/gen.h).
#include "thrice/gen.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/cop0.h"
#include "thrice/elf.h"
#include "thrice/instruction.h"

namespace thrice {

namespace {

// SplitMix64: small, fast, and the same on every host and compiler, which
// the standard library's distributions are not.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value in [0, n).
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  std::uint32_t word() { return static_cast<std::uint32_t>(next()); }

 private:
  std::uint64_t state_;
};

constexpr std::uint32_t kCodeBase = 0x1000;
constexpr std::uint32_t kDataBase = 0x8000;
constexpr std::uint32_t kDataSize = 0x1000;
constexpr std::uint32_t kDataPointer = kDataBase + kDataSize / 2;  // $gp
constexpr std::uint32_t kMsgPort = board::kMsgPort;

constexpr unsigned kGp = 28, kCounter = 23, kK0 = 26, kK1 = 27, kAt = 1;

constexpr std::array<std::uint32_t, 12> kEdgeWords = {
    0x00000000, 0x00000001, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00008000,
    0x00007FFF, 0x0000FFFF, 0xFFFF8000, 0x80000001, 0x00000020, 0xFFFFFFE0,
};
constexpr std::array<std::uint16_t, 7> kEdgeImms = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0x0020};

std::uint32_t r_type(unsigned rs, unsigned rt, unsigned rd, unsigned shamt, unsigned funct) {
  return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
std::uint32_t i_type(unsigned op, unsigned rs, unsigned rt, std::uint32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

// What the architecture leaves open that the next instructions could meet:
// a read of `loaded` (a mask of the general registers the load or MFC0 just
// run writes), or a write of HI or LO while `hilo_guard` (the instructions
// still to come within two after MFHI or MFLO) is not zero. Where control
// flow merges, the states merge too.
struct Hazards {
  std::uint32_t loaded = 0;
  unsigned hilo_guard = 0;
  void merge(const Hazards& other) {
    loaded |= other.loaded;
    hilo_guard = std::max(hilo_guard, other.hilo_guard);
  }
  bool pending() const { return loaded != 0 || hilo_guard != 0; }
};

std::uint32_t bit(unsigned reg) { return reg == 0 ? 0 : 1u << reg; }

// The general registers an instruction reads, as its row of the facts
// table says (LWL and LWR merge into rt, so they read it too).
std::uint32_t reads(std::uint32_t word) {
  const Instruction insn(word);
  const OperandReads read = operand_reads(decode(word));
  return (read.rs ? bit(insn.rs()) : 0) | (read.rt ? bit(insn.rt()) : 0);
}

bool writes_hi_lo(Op op) { return facts(op).kind == OpKind::MulDiv || op == Op::Mthi || op == Op::Mtlo; }

// Runs one instruction on the hazard state: whether it meets a hazard.
bool meets_hazard(Hazards& state, std::uint32_t word) {
  const Op op = decode(word);
  const bool met = (reads(word) & state.loaded) != 0 || (writes_hi_lo(op) && state.hilo_guard != 0);
  const bool loads = facts(op).kind == OpKind::Load || op == Op::Mfc0;
  state.loaded = loads ? bit(Instruction(word).rt()) : 0;
  state.hilo_guard = (op == Op::Mfhi || op == Op::Mflo) ? 2 : state.hilo_guard == 0 ? 0 : state.hilo_guard - 1;
  return met;
}

// One group of the body: its words, and for a branch or jump the group it
// goes to (an index into the body; the body's length means its end).
struct Group {
  std::vector<std::uint32_t> words;
  enum class Link { None, Branch, Jump } link = Link::None;
  std::size_t target = 0;
  std::size_t branch_word = 0;  // which word holds the offset or target
};

class Generator {
 public:
  explicit Generator(const GenOptions& options) : options_(options), random_(options.seed) {}

  GeneratedImage run();

 private:
  unsigned source() { return random_.below(32); }
  // Any register the body may write.
  unsigned dest() {
    for (;;) {
      const unsigned r = random_.below(32);
      if (r != kGp && r != kCounter && r != kK0 && r != kK1) return r;
    }
  }
  std::uint32_t imm() { return random_.chance(60) ? kEdgeImms[random_.below(kEdgeImms.size())] : random_.word() & 0xFFFF; }
  unsigned shamt() {
    static constexpr unsigned kEdges[] = {0, 1, 16, 31};
    return random_.chance(60) ? kEdges[random_.below(4)] : random_.below(32);
  }
  // An offset from $gp that keeps an access of `size` bytes inside the
  // data area; aligned to `align` bytes.
  std::uint32_t data_offset(unsigned align) {
    const std::int32_t span = static_cast<std::int32_t>(kDataSize / 2) - 4;
    std::int32_t offset = static_cast<std::int32_t>(random_.below(2 * span)) - span;
    offset &= ~static_cast<std::int32_t>(align - 1);
    return static_cast<std::uint32_t>(offset);
  }

  std::uint32_t plain();          // an instruction that cannot trap or branch
  std::uint32_t trapping();       // one that may trap (never in a delay slot)
  Group group(std::size_t index, std::size_t count);
  // A group that, entered in state `in`, meets no hazard; with
  // options_.hazards, one that often meets one on purpose.
  Group group_after(const Hazards& in, std::size_t index, std::size_t count);

  GenOptions options_;
  Random random_;
};

std::uint32_t Generator::plain() {
  static constexpr unsigned kRFuncts[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x04, 0x06, 0x07};
  static constexpr unsigned kShifts[] = {0x00, 0x02, 0x03};
  static constexpr unsigned kIOps[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
  static constexpr unsigned kMulDiv[] = {0x18, 0x19, 0x1A, 0x1B};
  static constexpr unsigned kLoads[] = {0x20, 0x24, 0x21, 0x25, 0x23, 0x22, 0x26};  // lb lbu lh lhu lw lwl lwr
  static constexpr unsigned kStores[] = {0x28, 0x29, 0x2B, 0x2A, 0x2E};             // sb sh sw swl swr
  static constexpr unsigned kCop0Reads[] = {8, 12, 13, 14, 15};
  // Without traps, also without coprocessor 0 (the last case): its
  // registers are the R3000's, which a core of another kind does not have.
  switch (random_.below(options_.no_traps ? 9 : 10)) {
    case 0:
    case 1: return r_type(source(), source(), dest(), 0, kRFuncts[random_.below(std::size(kRFuncts))]);
    case 2: return r_type(0, source(), dest(), shamt(), kShifts[random_.below(3)]);
    case 3:
    case 4: return i_type(kIOps[random_.below(std::size(kIOps))], source(), dest(), imm());
    case 5:
      if (random_.chance(30)) return i_type(0x0F, 0, dest(), imm());  // lui
      if (random_.chance(50)) return r_type(source(), source(), 0, 0, kMulDiv[random_.below(4)]);
      switch (random_.below(4)) {
        case 0: return r_type(0, 0, dest(), 0, 0x10);      // mfhi
        case 1: return r_type(0, 0, dest(), 0, 0x12);      // mflo
        case 2: return r_type(source(), 0, 0, 0, 0x11);    // mthi
        default: return r_type(source(), 0, 0, 0, 0x13);   // mtlo
      }
    case 6:
    case 7: {
      const unsigned op = kLoads[random_.below(std::size(kLoads))];
      const unsigned align = op == 0x23 ? 4 : (op == 0x21 || op == 0x25) ? 2 : 1;
      return i_type(op, kGp, dest(), data_offset(align));
    }
    case 8: {
      const unsigned op = kStores[random_.below(std::size(kStores))];
      const unsigned align = op == 0x2B ? 4 : op == 0x29 ? 2 : 1;
      return i_type(op, kGp, source(), data_offset(align));
    }
    default:
      // MTC0 only to Cause, where it sets the software interrupt bits,
      // which raise nothing on this board.
      if (random_.chance(20)) return 0x40800000u | source() << 16 | 13u << 11;                         // mtc0
      return 0x40000000u | dest() << 16 | kCop0Reads[random_.below(std::size(kCop0Reads))] << 11;  // mfc0
  }
}

std::uint32_t Generator::trapping() {
  switch (random_.below(7)) {
    case 0: return r_type(source(), source(), dest(), 0, 0x20);  // add
    case 1: return r_type(source(), source(), dest(), 0, 0x22);  // sub
    case 2: return i_type(0x08, source(), dest(), imm());         // addi
    case 3: return (random_.word() & 0x03FFFFC0) | 0x0C;          // syscall with a code
    case 4: return (random_.word() & 0x03FFFFC0) | 0x0D;          // break with a code
    case 5: return i_type(0x23, kGp, dest(), data_offset(1));     // lw, maybe misaligned
    default: return i_type(0x29, kGp, source(), data_offset(1));  // sh, maybe misaligned
  }
}

Group Generator::group(std::size_t index, std::size_t count) {
  Group g;
  // A forward target: one to eight groups ahead, or the body's end.
  auto forward = [&] { return std::min(count, index + 1 + random_.below(8)); };
  const unsigned kind = random_.below(20);
  if (kind < 11) {
    g.words.push_back(plain());
  } else if (kind < 13) {
    g.words.push_back(options_.no_traps ? plain() : trapping());
  } else if (kind < 18) {
    // A conditional branch, its delay slot an instruction that cannot trap.
    static constexpr unsigned kRegimm[] = {0x00, 0x01, 0x10, 0x11};  // bltz bgez bltzal bgezal
    const unsigned which = random_.below(6);
    std::uint32_t word;
    if (which < 2) {
      word = i_type(which == 0 ? 0x04 : 0x05, source(), random_.chance(30) ? source() : 0, 0);  // beq bne
    } else if (which < 4) {
      word = i_type(which == 2 ? 0x06 : 0x07, source(), 0, 0);  // blez bgtz
    } else {
      // The linking forms never test ra, which they write.
      unsigned rs = source();
      while (rs == 31) rs = source();
      word = i_type(0x01, rs, kRegimm[random_.below(4)], 0);
    }
    g.words = {word, plain()};
    g.link = Group::Link::Branch;
    g.target = forward();
  } else if (kind < 19) {
    g.words = {random_.chance(50) ? 0x08000000u : 0x0C000000u, plain()};  // j, jal
    g.link = Group::Link::Jump;
    g.target = forward();
  } else {
    // JR or JALR through a register loaded with the target's address (the
    // lui/ori pair is filled in at layout), which is not $zero. The link
    // register differs from the address register.
    unsigned reg = dest();
    while (reg == 0) reg = dest();
    unsigned link = dest();
    while (link == reg) link = dest();
    const bool jalr = random_.chance(70);
    g.words = {i_type(0x0F, 0, reg, 0), i_type(0x0D, reg, reg, 0),
               jalr ? r_type(reg, 0, link, 0, 0x09) : r_type(reg, 0, 0, 0, 0x08), plain()};
    g.link = Group::Link::Jump;
    g.branch_word = 0;
    g.target = forward();
  }
  return g;
}

Group Generator::group_after(const Hazards& in, std::size_t index, std::size_t count) {
  auto hazardous = [&in](const Group& g) {
    Hazards state = in;
    bool met = false;
    for (const std::uint32_t word : g.words) met = meets_hazard(state, word) || met;
    return met;
  };
  // With hazards wanted, half the groups entered with one pending are drawn
  // until they meet it.
  const bool want = options_.hazards && in.pending() && random_.chance(50);
  constexpr int kDraws = 64;
  for (int draw = 0; draw < kDraws; ++draw) {
    Group g = group(index, count);
    if (options_.hazards ? !want || hazardous(g) : !hazardous(g)) return g;
  }
  if (options_.hazards) return group(index, count);
  Group nop;  // reads nothing, writes nothing
  nop.words = {0};
  return nop;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  store_be32(&out[out.size() - 4], value);
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  store_be(&out[out.size() - 2], 2, value);
}

struct Segment {
  std::uint32_t address;
  std::uint32_t flags;
  std::vector<std::uint8_t> bytes;
};

// A minimal ELF32 big-endian MIPS executable: header, program headers, the
// segments' bytes; no sections.
std::vector<std::uint8_t> build_elf(const std::vector<Segment>& segments) {
  constexpr std::uint32_t kPhdrSize = 32;
  std::vector<std::uint8_t> out(16, 0);  // e_ident
  std::copy(std::begin(elf::kMagic), std::end(elf::kMagic), out.begin());
  out[elf::header_offset::kClass] = elf::kClass32;
  out[elf::header_offset::kData] = elf::kDataMsb;
  out[elf::header_offset::kIdentVersion] = static_cast<std::uint8_t>(elf::kVersionCurrent);
  put16(out, elf::kTypeExec);
  put16(out, elf::kMachineMips);
  put32(out, elf::kVersionCurrent);
  put32(out, 0);                          // entry
  put32(out, static_cast<std::uint32_t>(elf::kHeaderSize));  // phoff
  put32(out, 0);                          // shoff
  put32(out, elf::kMipsNoreorder);        // flags: MIPS-I, no ABI flag
  put16(out, static_cast<std::uint16_t>(elf::kHeaderSize));
  put16(out, kPhdrSize);
  put16(out, static_cast<std::uint16_t>(segments.size()));
  put16(out, 40);                         // shentsize
  put16(out, 0);                          // shnum
  put16(out, 0);                          // shstrndx
  std::uint32_t offset = static_cast<std::uint32_t>(elf::kHeaderSize) + kPhdrSize * static_cast<std::uint32_t>(segments.size());
  for (const Segment& s : segments) {
    const auto size = static_cast<std::uint32_t>(s.bytes.size());
    put32(out, elf::kPtLoad);
    put32(out, offset);
    put32(out, s.address);
    put32(out, s.address);
    put32(out, size);
    put32(out, size);
    put32(out, s.flags);
    put32(out, 4);
    offset += size;
  }
  for (const Segment& s : segments) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

GeneratedImage Generator::run() {
  GeneratedImage result;
  result.line = "gen " + std::to_string(options_.seed) + " done\r\n";

  // Reset and the exception entry.
  std::vector<std::uint32_t> boot(board::kExceptionVector / 4, 0);
  boot[0] = 0x08000000u | kCodeBase >> 2;  // j 0x1000
  // Hazard-free like the body: each MFC0's next instruction reads
  // neither k0 nor k1 loaded by it.
  const std::uint32_t handler[] = {
      0x40000000u | kK1 << 16 | cop0::kCause << 11,  // mfc0 k1,c0_cause
      0x40000000u | kK0 << 16 | cop0::kEpc << 11,    // mfc0 k0,c0_epc
      i_type(0x0C, kK1, kK1, cop0::kCauseExcCode),   // andi k1, k1, 0x7c: ExcCode
      i_type(0x04, kK1, 0, 2),              // beq k1, zero, to the jr: an interrupt resumes at EPC
      0,                                    // nop
      i_type(0x09, kK0, kK0, 4),            // addiu k0, k0, 4: past the trapping instruction
      r_type(kK0, 0, 0, 0, 0x08),           // jr k0
      0x42000010u,                          // rfe
  };
  boot.insert(boot.end(), std::begin(handler), std::end(handler));

  std::vector<std::uint32_t> code;
  auto load_constant = [&](unsigned reg, std::uint32_t value) {
    code.push_back(i_type(0x0F, 0, reg, value >> 16));
    code.push_back(i_type(0x0D, reg, reg, value & 0xFFFF));
  };
  for (unsigned r = 1; r < 32; ++r) {
    if (r == kK0 || r == kK1) continue;
    if (r == kGp) load_constant(r, kDataPointer);
    else if (r == kCounter) load_constant(r, options_.repeat);
    else load_constant(r, random_.chance(75) ? kEdgeWords[random_.below(kEdgeWords.size())] : random_.word());
  }

  // The body, then the loop around it.
  // Each group's entry state merges the state its predecessor leaves and
  // that of every branch or jump to it (all of them earlier: targets lie
  // ahead). The body is entered from code that loads nothing, and its loop
  // branch and delay slot come between its end and its start.
  std::vector<Group> groups;
  std::vector<Hazards> entry(options_.length + 1);
  for (std::size_t i = 0; i < options_.length; ++i) {
    const Group g = group_after(entry[i], i, options_.length);
    Hazards out = entry[i];
    for (const std::uint32_t word : g.words) meets_hazard(out, word);
    entry[i + 1].merge(out);
    if (g.link != Group::Link::None) entry[g.target].merge(out);
    groups.push_back(g);
  }
  const std::uint32_t body_start = kCodeBase + static_cast<std::uint32_t>(code.size()) * 4;
  std::vector<std::uint32_t> starts;
  std::uint32_t address = body_start;
  for (const Group& g : groups) {
    starts.push_back(address);
    address += static_cast<std::uint32_t>(g.words.size()) * 4;
  }
  const std::uint32_t body_end = address;
  starts.push_back(body_end);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    Group& g = groups[i];
    const std::uint32_t target = starts[g.target];
    if (g.link == Group::Link::Branch) {
      const std::uint32_t at = starts[i];
      g.words[0] |= ((target - (at + 4)) >> 2) & 0xFFFF;
    } else if (g.link == Group::Link::Jump && g.words.size() == 2) {
      g.words[0] |= (target >> 2) & 0x03FFFFFF;
    } else if (g.link == Group::Link::Jump) {
      g.words[0] |= target >> 16;
      g.words[1] |= target & 0xFFFF;
    }
    code.insert(code.end(), g.words.begin(), g.words.end());
    result.body_words += static_cast<std::uint32_t>(g.words.size());
  }
  code.push_back(i_type(0x09, kCounter, kCounter, 0xFFFF));  // addiu s7, s7, -1
  const std::uint32_t loop_branch = kCodeBase + static_cast<std::uint32_t>(code.size()) * 4;
  code.push_back(i_type(0x07, kCounter, 0, ((body_start - (loop_branch + 4)) >> 2) & 0xFFFF));  // bgtz s7, body
  code.push_back(0);
  for (const char c : result.line) {
    code.push_back(i_type(0x0D, 0, kAt, static_cast<unsigned char>(c)));  // ori at, zero, c
    code.push_back(i_type(0x28, 0, kAt, kMsgPort));                         // sb at, MSG_PORT(zero)
  }
  result.end_address = kCodeBase + static_cast<std::uint32_t>(code.size()) * 4;
  code.push_back(0x08000000u | (result.end_address >> 2));  // j end
  code.push_back(0);

  // At most four words a group: the longest body ends well below the data.
  if (kCodeBase + code.size() * 4 > kDataBase) throw std::logic_error("generated code runs into the data area");

  std::vector<Segment> segments(3);
  segments[0].address = 0;
  segments[0].flags = elf::kPfR | elf::kPfX;
  for (std::uint32_t w : boot) put32(segments[0].bytes, w);
  segments[1].address = kCodeBase;
  segments[1].flags = elf::kPfR | elf::kPfX;
  for (std::uint32_t w : code) put32(segments[1].bytes, w);
  segments[2].address = kDataBase;
  segments[2].flags = elf::kPfR | elf::kPfW;
  for (std::uint32_t i = 0; i < kDataSize / 4; ++i) {
    put32(segments[2].bytes, random_.chance(75) ? kEdgeWords[random_.below(kEdgeWords.size())] : random_.word());
  }
  result.elf = build_elf(segments);
  return result;
}

}  // namespace

std::string gen_options_problem(const GenOptions& options) {
  if (options.length < 1 || options.length > 1500) {
    return "--length: " + std::to_string(options.length) + " is not from 1 to 1500 groups";
  }
  if (options.repeat < 1 || options.repeat > 1000) {
    return "--repeat: " + std::to_string(options.repeat) + " is not from 1 to 1000";
  }
  return {};
}

GeneratedImage generate_program(const GenOptions& options) {
  if (const std::string why = gen_options_problem(options); !why.empty()) throw std::invalid_argument(why);
  return Generator(options).run();
}

}  // namespace thrice
