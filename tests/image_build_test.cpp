// Checks the built demo image as a file: its ELF header, its three segments,
// the words at the two entry addresses, where each routine and datum landed,
// which routines call which, and the post-link sealing tool. Nothing here
// runs the image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"
#include "thrice/board.h"
#include "thrice/instruction.h"

namespace thrice {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint32_t kShfAlloc = 0x2;

using test::be16;
using test::be32;
using test::read_file_bytes;
using test::write_file;

struct Segment {
  std::uint32_t type, offset, vaddr, paddr, filesz, memsz, flags;
};

struct Section {
  std::string name;
  std::uint32_t type, flags, addr, offset, size;
};

struct Symbol {
  std::uint32_t value, size;
  std::uint8_t type;
  std::string section;
};

// Just enough of an ELF32 big-endian reader for the checks below.
struct Elf {
  Bytes bytes;
  std::vector<Segment> segments;
  std::vector<Section> sections;
  std::map<std::string, Symbol> symbols;
  std::size_t undefined_symbols = 0;

  explicit Elf(Bytes file) : bytes(std::move(file)) {
    const std::uint32_t phoff = be32(bytes, 28);
    const std::uint32_t shoff = be32(bytes, 32);
    const std::uint16_t phnum = be16(bytes, 44);
    const std::uint16_t shnum = be16(bytes, 48);
    const std::uint16_t shstrndx = be16(bytes, 50);
    for (std::size_t i = 0; i < phnum; ++i) {
      const std::size_t p = phoff + 32 * i;
      segments.push_back({be32(bytes, p), be32(bytes, p + 4), be32(bytes, p + 8),
                          be32(bytes, p + 12), be32(bytes, p + 16),
                          be32(bytes, p + 20), be32(bytes, p + 24)});
    }
    std::vector<std::uint32_t> name_offsets, links;
    for (std::size_t i = 0; i < shnum; ++i) {
      const std::size_t s = shoff + 40 * i;
      name_offsets.push_back(be32(bytes, s));
      links.push_back(be32(bytes, s + 24));
      sections.push_back({"", be32(bytes, s + 4), be32(bytes, s + 8), be32(bytes, s + 12),
                          be32(bytes, s + 16), be32(bytes, s + 20)});
    }
    for (std::size_t i = 0; i < shnum; ++i)
      sections[i].name = c_string_at(sections[shstrndx].offset + name_offsets[i]);
    for (std::size_t i = 0; i < shnum; ++i) {
      if (sections[i].name != ".symtab") continue;
      const std::uint32_t strtab = sections[links[i]].offset;
      for (std::uint32_t e = 16; e < sections[i].size; e += 16) {
        const std::size_t at = sections[i].offset + e;
        const std::uint16_t shndx = be16(bytes, at + 14);
        if (shndx == 0) {
          ++undefined_symbols;
          continue;
        }
        const std::string name = c_string_at(strtab + be32(bytes, at));
        const std::string section = shndx < shnum ? sections[shndx].name : "";
        symbols[name] = {be32(bytes, at + 4), be32(bytes, at + 8),
                         static_cast<std::uint8_t>(bytes.at(at + 12) & 0xF), section};
      }
    }
  }

  std::string c_string_at(std::size_t at) const {
    std::string s;
    while (bytes.at(at) != 0) s.push_back(static_cast<char>(bytes.at(at++)));
    return s;
  }

  const Section* section(const std::string& name) const {
    for (const Section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }

  // The file offset of a loaded address, through the section holding it.
  std::optional<std::size_t> offset_of(std::uint32_t addr) const {
    for (const Section& s : sections)
      if ((s.flags & kShfAlloc) && s.type != kShtNobits && addr >= s.addr &&
          addr < s.addr + s.size)
        return s.offset + (addr - s.addr);
    return std::nullopt;
  }

  std::uint32_t word_at(std::uint32_t addr) const { return be32(bytes, offset_of(addr).value()); }
};

class ImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::filesystem::exists(test::image_path()))
      elf_ = new Elf(read_file_bytes(test::image_path()));
  }
  static void TearDownTestSuite() {
    delete elf_;
    elf_ = nullptr;
  }
  void SetUp() override {
    if (elf_ == nullptr) GTEST_SKIP() << "no image at " << test::image_path();
  }
  static const Elf& elf() { return *elf_; }

 private:
  static inline Elf* elf_ = nullptr;
};

TEST_F(ImageTest, HeaderIsStaticBigEndianMipsIExecutable) {
  const Bytes& b = elf().bytes;
  EXPECT_EQ(be32(b, 0), 0x7F454C46u);        // "\x7fELF"
  EXPECT_EQ(b[4], 1);                        // ELF32
  EXPECT_EQ(b[5], 2);                        // big-endian
  EXPECT_EQ(be16(b, 16), 2);                 // executable
  EXPECT_EQ(be16(b, 18), 8);                 // MIPS
  EXPECT_EQ(be32(b, 24), board::kResetVector);  // entry point
  EXPECT_EQ(be32(b, 36), 0x00000001u);       // noreorder, MIPS-I, nothing else
  EXPECT_EQ(elf().undefined_symbols, 0u);    // nothing left to any library
}

// The image file is what the reference (docs/reference.md) says, byte for
// byte.
TEST_F(ImageTest, SizeAndSha256AreWhatTheReadmeStates) {
  const Bytes readme = read_file_bytes(test::source_dir() + "/docs/reference.md");
  const std::string text(readme.begin(), readme.end());
  std::smatch stated;
  ASSERT_TRUE(std::regex_search(text, stated, std::regex(R"(The image is ([0-9]+) bytes, SHA-256\s+`([0-9a-f]{64})`)")));
  EXPECT_EQ(std::to_string(elf().bytes.size()), stated[1].str());
  const test::ProcessResult sum = test::run_process({"/usr/bin/sha256sum", test::image_path()});
  ASSERT_TRUE(sum.exited(0)) << sum.err;
  EXPECT_EQ(sum.out.substr(0, 64), stated[2].str());
}

// The debug file beside the image loads exactly the image: the same header,
// segments, loaded bytes and symbols, and debug information besides, which
// the image itself does not carry.
TEST_F(ImageTest, TheDebugFileLoadsExactlyTheImage) {
  ASSERT_TRUE(std::filesystem::exists(test::debug_file_path()));
  const Elf debug(read_file_bytes(test::debug_file_path()));
  const Elf& image = elf();
  for (std::size_t field : {16, 18, 20, 24, 36, 44}) {  // type, machine, version, entry, flags, phnum
    EXPECT_EQ(be16(debug.bytes, field), be16(image.bytes, field)) << "header field at " << field;
  }
  EXPECT_EQ(be32(debug.bytes, 24), be32(image.bytes, 24));
  EXPECT_EQ(be32(debug.bytes, 36), be32(image.bytes, 36));
  ASSERT_EQ(debug.segments.size(), image.segments.size());
  for (std::size_t i = 0; i < image.segments.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    const Segment& want = image.segments[i];
    const Segment& got = debug.segments[i];
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.vaddr, want.vaddr);
    EXPECT_EQ(got.paddr, want.paddr);
    EXPECT_EQ(got.filesz, want.filesz);
    EXPECT_EQ(got.memsz, want.memsz);
    EXPECT_EQ(got.flags, want.flags);
    ASSERT_LE(std::size_t{got.offset} + got.filesz, debug.bytes.size());
    EXPECT_TRUE(std::equal(image.bytes.begin() + want.offset, image.bytes.begin() + want.offset + want.filesz,
                           debug.bytes.begin() + got.offset));
  }
  // Every routine, datum and linker symbol; the file and section symbols
  // differ, as the debug build names its sources by path.
  constexpr std::uint8_t kSttSection = 3;
  for (const auto& [name, symbol] : image.symbols) {
    if (name.empty() || symbol.type >= kSttSection) continue;
    const auto it = debug.symbols.find(name);
    ASSERT_NE(it, debug.symbols.end()) << name;
    EXPECT_EQ(it->second.value, symbol.value) << name;
    EXPECT_EQ(it->second.size, symbol.size) << name;
  }
  for (const char* section : {".debug_info", ".debug_line", ".debug_frame"}) {
    EXPECT_NE(debug.section(section), nullptr) << section;
    EXPECT_EQ(image.section(section), nullptr) << section;
  }
}

TEST_F(ImageTest, ThreeLoadSegmentsCodeRodataDataBelowMsgPort) {
  const std::vector<Segment>& segments = elf().segments;
  ASSERT_EQ(segments.size(), 3u);
  constexpr std::uint32_t kExpectedFlags[] = {5, 4, 6};  // R E, R, R W
  std::uint32_t next_free = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    const Segment& s = segments[i];
    EXPECT_EQ(s.type, kPtLoad);
    EXPECT_EQ(s.flags, kExpectedFlags[i]);
    EXPECT_EQ(s.vaddr, s.paddr);
    EXPECT_GE(s.vaddr, next_free);
    EXPECT_LE(s.vaddr + s.memsz, board::kMsgPort);
    next_free = s.vaddr + s.memsz;
  }
  EXPECT_EQ(segments[0].vaddr, 0u);
  EXPECT_EQ(segments[0].filesz, segments[0].memsz);
  EXPECT_EQ(segments[1].filesz, segments[1].memsz);
  // The zero-initialised region is in memory only.
  EXPECT_GT(segments[2].memsz, segments[2].filesz);
}

TEST_F(ImageTest, OnlyTheFourImageSectionsAreAllocated) {
  std::vector<std::string> allocated;
  for (const Section& s : elf().sections)
    if (s.flags & kShfAlloc) allocated.push_back(s.name);
  EXPECT_EQ(allocated, (std::vector<std::string>{".text", ".rodata", ".data", ".bss"}));
  EXPECT_NE(elf().section(".symtab"), nullptr);
  for (const char* absent : {".dynamic", ".interp", ".MIPS.abiflags", ".reginfo", ".comment",
                             ".eh_frame", ".note.GNU-stack", ".gnu.attributes"})
    EXPECT_EQ(elf().section(absent), nullptr) << absent;
}

TEST_F(ImageTest, EntryAddressesHoldTheBootCode) {
  struct Place {
    const char* name;
    std::uint32_t addr, size;
  };
  // reset_entry and idle_loop fill the fifteen words below 0x3C.
  for (const Place& p : {Place{"reset_entry", 0x00, 14 * 4}, Place{"idle_loop", 0x38, 4},
                         Place{"exception_entry", board::kExceptionVector, 7 * 4}}) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(elf().symbols.contains(p.name));
    EXPECT_EQ(elf().symbols.at(p.name).value, p.addr);
    EXPECT_EQ(elf().symbols.at(p.name).size, p.size);
  }
  EXPECT_EQ(elf().word_at(0x38), 0x0800000Eu);  // j 0x38

  const std::uint32_t exception_entry[] = {
      0x341AFFFF,  // ori  k0, zero, 0xffff
      0x341B002E,  // ori  k1, zero, 0x2e
      0xA35B0000,  // sb   k1, 0(k0)
      0x401B7000,  // mfc0 k1, EPC
      0x341A0001,  // ori  k0, zero, 1 (the MFC0's load delay slot)
      0x03600008,  // jr   k1
      0x409A6000,  // mtc0 k0, Status (delay slot)
  };
  for (std::uint32_t i = 0; i < std::size(exception_entry); ++i)
    EXPECT_EQ(elf().word_at(board::kExceptionVector + 4 * i), exception_entry[i]) << "word " << i;
}

TEST_F(ImageTest, RoutinesAndDataLandInTheirSections) {
  constexpr std::uint8_t kFunc = 2, kObject = 1;
  struct Expected {
    const char* name;
    const char* section;
    std::uint8_t type;
    std::uint32_t size;  // 0: any
  };
  const Expected table[] = {
      {"reset_entry", ".text", kFunc, 0},       {"idle_loop", ".text", kFunc, 0},
      {"exception_entry", ".text", kFunc, 0},   {"msg_putc", ".text", kFunc, 0},
      {"msg_puts", ".text", kFunc, 0},          {"console_putc", ".text", kFunc, 0},
      {"console_puts", ".text", kFunc, 0},      {"set_status", ".text", kFunc, 0},
      {"format_decimal10", ".text", kFunc, 0},  {"print_number_line", ".text", kFunc, 0},
      {"main", ".text", kFunc, 0},              {"number_words", ".data", kObject, 30 * 4},
      {"decimal_buffer", ".bss", kObject, 11},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(elf().symbols.contains(e.name));
    const Symbol& s = elf().symbols.at(e.name);
    EXPECT_EQ(s.section, e.section);
    EXPECT_EQ(s.type, e.type);
    if (e.size != 0) {
      EXPECT_EQ(s.size, e.size);
    }
  }
}

TEST_F(ImageTest, ZeroedRegionIsWordAlignedAndHoldsDecimalBuffer) {
  const std::uint32_t start = elf().symbols.at("bss_start").value;
  const std::uint32_t end = elf().symbols.at("bss_end").value;
  const Symbol& buffer = elf().symbols.at("decimal_buffer");
  EXPECT_EQ(start % 4, 0u);
  EXPECT_EQ(end % 4, 0u);
  EXPECT_LE(start, buffer.value);
  EXPECT_LE(buffer.value + buffer.size, end);
  const Section* bss = elf().section(".bss");
  ASSERT_NE(bss, nullptr);
  EXPECT_EQ(start, bss->addr);
  EXPECT_EQ(end, bss->addr + bss->size);
}

TEST_F(ImageTest, NumberWordsPointAtTheWordsInRodata) {
  const char* const words[30] = {
      "",        "one",     "two",       "three",    "four",     "five",    "six",
      "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
      "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen", "",
      "ten",     "twenty",  "thirty",    "forty",    "fifty",    "sixty",   "seventy",
      "eighty",  "ninety"};
  const Section* rodata = elf().section(".rodata");
  ASSERT_NE(rodata, nullptr);
  const std::uint32_t table = elf().symbols.at("number_words").value;
  for (std::uint32_t i = 0; i < 30; ++i) {
    SCOPED_TRACE("number_words[" + std::to_string(i) + "]");
    const std::uint32_t word = elf().word_at(table + 4 * i);
    ASSERT_GE(word, rodata->addr);
    ASSERT_LT(word, rodata->addr + rodata->size);
    EXPECT_EQ(elf().c_string_at(elf().offset_of(word).value()), words[i]);
  }
}

TEST_F(ImageTest, FixedTextsAreInRodata) {
  const Section* rodata = elf().section(".rodata");
  ASSERT_NE(rodata, nullptr);
  const std::string contents(elf().bytes.begin() + rodata->offset,
                             elf().bytes.begin() + rodata->offset + rodata->size);
  for (const char* text : {"Mult by 3\r\n", ": ", " billion ", " hundred ", "million ",
                           " million ", "thousand ", " thousand "})
    EXPECT_NE(contents.find(std::string(text) + '\0'), std::string::npos) << '"' << text << '"';
}

// Each routine reaches the routines its interface names through a call of
// its own (JAL, or J for a call in tail position), so a breakpoint or a
// trace on a callee sees every use: the compiler may not fold
// format_decimal10 or a port routine into its caller.
TEST_F(ImageTest, RoutinesCallTheRoutinesTheyAreBuiltOn) {
  const std::map<std::string, std::vector<std::string>> callees = {
      {"main", {"msg_puts", "print_number_line"}},
      {"print_number_line", {"format_decimal10", "msg_puts", "msg_putc"}},
  };
  std::map<std::uint32_t, std::string> names;
  for (const auto& [name, symbol] : elf().symbols) names[symbol.value] = name;
  for (const auto& [caller, expected] : callees) {
    SCOPED_TRACE(caller);
    const Symbol& routine = elf().symbols.at(caller);
    ASSERT_GT(routine.size, 0u);
    std::vector<std::string> called;
    for (std::uint32_t addr = routine.value; addr < routine.value + routine.size; addr += 4) {
      const Instruction insn(elf().word_at(addr));
      const Op op = decode(insn.word());
      if (op != Op::Jal && op != Op::J) continue;
      const auto target = names.find(insn.jump_target(addr));
      if (target != names.end()) called.push_back(target->second);
    }
    for (const std::string& callee : expected)
      EXPECT_NE(std::find(called.begin(), called.end(), callee), called.end()) << "no call of " << callee;
  }
}

// --- The R3000 load delay ---------------------------------------------------
//
// On a plain R3000 the instruction right after a load or MFC0 still sees the
// register's old value. The board has no such delay, but the image must not
// depend on that: no instruction may read the register that the load or
// MFC0 just before it writes, exception_entry's included. "Just before" is in the order the instructions run: after a load
// in a branch delay slot come the branch target and, for a conditional
// branch, the fall-through.

bool is_load(Op op) {
  switch (op) {
    case Op::Lb: case Op::Lbu: case Op::Lh: case Op::Lhu:
    case Op::Lw: case Op::Lwl: case Op::Lwr: case Op::Mfc0:
      return true;
    default:
      return false;
  }
}

bool is_store(Op op) {
  return op == Op::Sb || op == Op::Sh || op == Op::Sw || op == Op::Swl || op == Op::Swr;
}

Format format_of(Op op) {
  for (const Encoding& e : encodings())
    if (e.op == op) return e.format;
  return Format::None;
}

// Whether the instruction reads general register `reg` (never zero).
bool reads(Instruction insn, unsigned reg) {
  const Op op = decode(insn.word());
  const bool rs = insn.rs() == reg, rt = insn.rt() == reg;
  switch (format_of(op)) {
    case Format::RdRsRt: case Format::RdRtRs: case Format::RsRt: case Format::ZeroRsRt:
    case Format::RsRtBranch:
      return rs || rt;
    case Format::RdRtShamt:
      return rt;
    case Format::Rs: case Format::RdRs: case Format::RsBranch: case Format::RtRsSimm:
    case Format::RtRsUimm:
      return rs;
    case Format::RtMem:
      // Stores read the value they store; LWL and LWR merge into rt.
      return rs || (rt && (is_store(op) || op == Op::Lwl || op == Op::Lwr));
    case Format::RtCop0:
      return rt && op == Op::Mtc0;
    default:
      return false;
  }
}

struct Successors {
  std::vector<std::uint32_t> addresses;
  bool unknown = false;  // after the delay slot of a jump through a register
};

// Where execution can go on right after the instruction at `addr`.
Successors successors(const Elf& elf, std::uint32_t addr) {
  if (addr < 4) return {{addr + 4}};
  const Instruction before(elf.word_at(addr - 4));
  const std::uint32_t delay_pc = addr;
  switch (decode(before.word())) {
    case Op::J: case Op::Jal:
      return {{before.jump_target(addr - 4)}};
    case Op::Beq: case Op::Bne: case Op::Blez: case Op::Bgtz:
    case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal:
      return {{delay_pc + static_cast<std::uint32_t>(before.imm_signed() * 4), addr + 4}};
    case Op::Jr: case Op::Jalr:
      return {{}, true};
    default:
      return {{addr + 4}};
  }
}

TEST_F(ImageTest, NoInstructionReadsWhatTheLoadJustBeforeItWrites) {
  const Section* text = elf().section(".text");
  ASSERT_NE(text, nullptr);
  std::size_t loads = 0;
  for (std::uint32_t addr = text->addr; addr < text->addr + text->size; addr += 4) {
    const Instruction load(elf().word_at(addr));
    if (!is_load(decode(load.word())) || load.rt() == 0) continue;
    ++loads;
    const Successors next = successors(elf(), addr);
    EXPECT_FALSE(next.unknown) << "a load in the delay slot of a jump through a register at 0x"
                               << std::hex << addr;
    for (std::uint32_t after : next.addresses) {
      const Instruction user(elf().word_at(after));
      EXPECT_FALSE(reads(user, load.rt()))
          << std::hex << "0x" << addr << ": " << disassemble(load.word(), addr).text() << " then 0x"
          << after << ": " << disassemble(user.word(), after).text();
    }
  }
  // The routines do load: a sweep that finds none has read the wrong words.
  EXPECT_GT(loads, 10u);
}

bool is_branch(Op op) {
  switch (op) {
    case Op::J: case Op::Jal: case Op::Jr: case Op::Jalr:
    case Op::Beq: case Op::Bne: case Op::Blez: case Op::Bgtz:
    case Op::Bltz: case Op::Bgez: case Op::Bltzal: case Op::Bgezal:
      return true;
    default:
      return false;
  }
}

bool writes_hi_lo(Op op) {
  switch (op) {
    case Op::Mult: case Op::Multu: case Op::Div: case Op::Divu: case Op::Mthi: case Op::Mtlo:
      return true;
    default:
      return false;
  }
}

// The other cases the architecture leaves open: HI or LO written within two
// instructions after MFHI or MFLO, and a branch or jump in a delay slot.
TEST_F(ImageTest, NoHiLoWriteRightAfterAMoveFromThemAndNoBranchInADelaySlot) {
  const Section* text = elf().section(".text");
  ASSERT_NE(text, nullptr);
  std::size_t moves = 0;
  for (std::uint32_t addr = text->addr; addr < text->addr + text->size; addr += 4) {
    const Instruction insn(elf().word_at(addr));
    const Op op = decode(insn.word());
    if (is_branch(op)) {
      EXPECT_FALSE(is_branch(decode(elf().word_at(addr + 4))))
          << std::hex << "0x" << addr + 4 << ": a branch or jump in the delay slot of "
          << disassemble(insn.word(), addr).text();
    }
    if (op != Op::Mfhi && op != Op::Mflo) continue;
    ++moves;
    // The next two instructions in every order they can run.
    for (std::uint32_t first : successors(elf(), addr).addresses) {
      EXPECT_FALSE(writes_hi_lo(decode(elf().word_at(first)))) << std::hex << "0x" << first;
      const Successors second = successors(elf(), first);
      EXPECT_FALSE(second.unknown) << std::hex << "0x" << first;
      for (std::uint32_t after : second.addresses)
        EXPECT_FALSE(writes_hi_lo(decode(elf().word_at(after)))) << std::hex << "0x" << after;
    }
  }
  // format_decimal10 moves its products out of HI and LO.
  EXPECT_GT(moves, 4u);
}

// The rule above, on words made here: it must see every way of reading.
TEST(LoadDelayRule, ReadsSeesEachOperandThatAnInstructionReads) {
  constexpr unsigned v0 = 2;
  struct Case {
    const char* text;
    std::uint32_t word;
    bool reads_v0;
  };
  const Case cases[] = {
      {"addu v1,v0,a0", 0x00441821, true},   {"addu v1,a0,v0", 0x00821821, true},
      {"addu v0,a0,a1", 0x00851021, false},  {"sll v1,v0,2", 0x00021880, true},
      {"addiu v1,v0,1", 0x24430001, true},   {"addiu v0,v1,1", 0x24620001, false},
      {"lb v1,0(v0)", 0x80430000, true},     {"lb v0,0(a0)", 0x80820000, false},
      {"sb v0,0(a0)", 0xA0820000, true},     {"sb a0,0(v0)", 0xA0440000, true},
      {"lwl v0,0(a0)", 0x88820000, true},    {"bnez v0,.", 0x1440FFFF, true},
      {"jr v0", 0x00400008, true},           {"mtc0 v0,$12", 0x40826000, true},
      {"mfc0 v0,$14", 0x40027000, false},    {"lui v0,1", 0x3C020001, false},
      {"multu v0,a0", 0x00440019, true},     {"mfhi v0", 0x00001010, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads(Instruction(c.word), v0), c.reads_v0) << c.text;
}

// The post-link sealing tool, run on small headers made here.

std::string seal_tool() {
  return (std::filesystem::path(test::bin_dir()) / ".." / "image" / "thrice_image_seal").string();
}

struct RunResult {
  int status;
  std::string output;
};

// The tool's exit status and everything it wrote, stderr first.
RunResult run(const std::vector<std::string>& argv) {
  const test::ProcessResult result = test::run_process(argv);
  return {result.exit_code, result.err + result.out};
}

// An ELF32 big-endian MIPS executable header with the flags the assembler
// leaves, followed by a few bytes of body.
Bytes linked_header() {
  Bytes b(64, 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
  std::copy(std::begin(ident), std::end(ident), b.begin());
  b[17] = 2;                        // executable
  b[19] = 8;                        // MIPS
  b[38] = 0x10;                     // o32 ABI ...
  b[39] = 0x01;                     // ... and noreorder
  for (std::size_t i = 52; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

class SealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(seal_tool())) GTEST_SKIP() << "no " << seal_tool();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("seal_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

TEST_F(SealTest, SetsFlagsToExactlyOneAndKeepsEverythingElse) {
  const Bytes input = linked_header();
  write_file(path("in.elf"), input);
  const RunResult r = run({seal_tool(), path("in.elf"), path("out.elf")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
  Bytes expected = input;
  expected[38] = 0x00;
  EXPECT_EQ(read_file_bytes(path("out.elf")), expected);
}

TEST_F(SealTest, RefusesWhatIsNotALinkedMipsIImage) {
  struct Case {
    const char* fault;
    std::size_t at;       // byte to change in a good header ...
    std::uint8_t value;   // ... and its new value
    std::size_t length;   // bytes of the file kept
  };
  const Case cases[] = {
      {"too short for an ELF32 header", 0, 0x7F, 51},
      {"not an ELF file", 1, 'X', 64},
      {"not ELF32", 4, 2, 64},
      {"not big-endian", 5, 1, 64},
      {"not an executable", 17, 1, 64},
      {"not a MIPS image", 19, 3, 64},
      {"not built for MIPS-I", 36, 0x50, 64},  // MIPS32 architecture level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Bytes input = linked_header();
    input[c.at] = c.value;
    input.resize(c.length);
    write_file(path("in.elf"), input);
    std::filesystem::remove(path("out.elf"));
    const RunResult r = run({seal_tool(), path("in.elf"), path("out.elf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "thrice_image_seal: " + path("in.elf") + ": " + c.fault + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.elf")));
  }
}

TEST_F(SealTest, ReportsBadUsageUnreadableInputAndUnwritableOutput) {
  const RunResult usage = run({seal_tool(), path("only-one")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.output, "usage: thrice_image_seal INPUT OUTPUT\n");

  const RunResult missing = run({seal_tool(), path("missing"), path("out.elf")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "thrice_image_seal: " + path("missing") + ": cannot open\n");

  write_file(path("in.elf"), linked_header());
  const std::string unwritable = path("no-such-dir") + "/out.elf";
  const RunResult failed = run({seal_tool(), path("in.elf"), unwritable});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.output, "thrice_image_seal: " + unwritable + ": cannot write\n");
}

}  // namespace
}  // namespace thrice
