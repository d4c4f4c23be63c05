// The ELF reader and loader: valid images land in memory as their segments
// say, and every malformed or unrunnable file is refused with one message
// that names the file and the fault.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include "support/elf_builder.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"
#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/image_rules.h"
#include "thrice/loader.h"

namespace thrice {
namespace {

using test::BuiltElf;
using test::ElfBuilder;
using test::ElfSegment;
using test::ElfSymbol;
using test::segment;
using test::symbol;

// Builds small ELF files in memory, loads them, and checks either the resulting LoadedImage or the
// text of the ImageError. The tests on built files start from small_image() and change it before
// building or patch its bytes afterwards, so a fault sits in an otherwise valid file. The Breakage
// table pairs such a change with the message it must produce, while the truncation and corruption
// tests damage the same image mechanically. The LoaderFile tests go through load_image_file in a
// directory of their own, and the last of them compares the loader with binutils.
constexpr std::uint32_t kPtNote = 4;
constexpr std::uint32_t kPtMipsAbiflags = 0x70000003;

// Field offsets inside the ELF structures, for breaking built files.
constexpr std::uint32_t kEhIdentVersion = 6;
constexpr std::uint32_t kEhType = 16;
constexpr std::uint32_t kEhPhoff = 28;
constexpr std::uint32_t kEhPhentsize = 42;
constexpr std::uint32_t kEhPhnum = 44;
constexpr std::uint32_t kEhShoff = 32;
constexpr std::uint32_t kEhShentsize = 46;
constexpr std::uint32_t kEhShstrndx = 50;
// Relative to the start of one program header, so these go through BuiltElf::phdr(index, field).
// The kEh offsets above are used as file positions directly, because the ELF header starts at byte
// 0.
constexpr std::uint32_t kPhOffset = 4;
constexpr std::uint32_t kPhFilesz = 16;
constexpr std::uint32_t kShType = 4;
constexpr std::uint32_t kShOffset = 16;
constexpr std::uint32_t kShSize = 20;
constexpr std::uint32_t kShLink = 24;
constexpr std::uint32_t kShEntsize = 36;

// A small image: code at 0, read-only data at 0x100, data at 0x200 with a
// zeroed tail, and a symbol for each.
ElfBuilder small_image() {
  ElfBuilder b;
  b.segments = {
      segment(0x000, elf::kPfR | elf::kPfX,
              test::be_words({0x3C1D0000, 0x37BDFFF0, 0x0800000E, 0x00000000})),
      segment(0x100, elf::kPfR, {'h', 'i', 0}),
      segment(0x200, elf::kPfR | elf::kPfW, {0xDE, 0xAD, 0xBE, 0xEF}, 0x10),
  };
  // The sizes leave edges for the address lookups: reset_entry covers 0x0 to 0x7 and idle_loop 0x8
  // to 0xB, so 0xC lies in the code segment but in no symbol. buffer ends at 0x204 + 12 = 0x210,
  // which is also the end of the data segment, where the zero-sized buffer_end sits.
  b.symbols = {
      symbol("reset_entry", 0x0, 8),
      symbol("idle_loop", 0x8, 4),
      symbol("text", 0x100, 3, elf::kSttObject),
      symbol("counter", 0x200, 4, elf::kSttObject),
      symbol("buffer", 0x204, 12, elf::kSttObject),
      symbol("buffer_end", 0x210, 0, elf::kSttNotype),
  };
  return b;
}

// The name given here is the prefix that the refusal test expects on each message, so the two must
// change together.
LoadedImage load(const BuiltElf& built) { return load_image(built.bytes, "img.elf"); }

TEST(Loader, PlacesSegmentsAndZeroesTheirTails) {
  LoadedImage image = load(small_image().build());
  EXPECT_EQ(image.name, "img.elf");
  EXPECT_EQ(image.entry, 0u);
  EXPECT_EQ(image.flags, 1u);
  ASSERT_EQ(image.segments.size(), 3u);
  EXPECT_EQ(image.segments[2].vaddr, 0x200u);
  EXPECT_EQ(image.segments[2].memsz, 0x10u);
  EXPECT_EQ(image.segments[2].flags, elf::kPfR | elf::kPfW);
  // Only the four file bytes are kept in the segment; the other twelve of its 0x10 bytes exist as
  // memsz alone until memory() lays them out as zeros.
  EXPECT_EQ(image.segments[2].bytes, (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(image.end(), 0x210u);

  std::vector<std::uint8_t> mem = image.memory(0x1000);
  ASSERT_EQ(mem.size(), 0x1000u);
  EXPECT_EQ(mem[0x0], 0x3C);
  // Byte 0xB is the last byte of the third word, 0x0800000E, so this also pins the big-endian byte
  // order.
  EXPECT_EQ(mem[0xB], 0x0E);
  EXPECT_EQ(mem[0x101], 'i');
  EXPECT_EQ(mem[0x203], 0xEF);
  // Probes both sides of each boundary: 0x10 and 0xFF bound the gap after the code, 0x103 follows
  // the three read-only bytes, 0x204 and 0x20F are the ends of the zeroed tail, and 0x210 and
  // 0xFFF lie past the last segment.
  for (std::uint32_t a : {0x10u, 0xFFu, 0x103u, 0x204u, 0x20Fu, 0x210u, 0xFFFu}) {
    EXPECT_EQ(mem[a], 0) << "at " << a;
  }
  // A smaller view cuts segments off where it ends.
  std::vector<std::uint8_t> head = image.memory(0x102);
  // The view ends inside the three-byte segment at 0x100, keeping 'h' and 'i' but not the final
  // zero, and before the data segment at 0x200 begins.
  ASSERT_EQ(head.size(), 0x102u);
  EXPECT_EQ(head[0x101], 'i');
}

TEST(Loader, FindsSymbolsByNameAndAddress) {
  LoadedImage image = load(small_image().build());
  ASSERT_EQ(image.symbols.size(), 6u);
  EXPECT_EQ(image.symbols[3].name, "counter");
  EXPECT_EQ(image.symbols[3].type, elf::kSttObject);
  // Section 0 is the reserved null section, so the third segment's section has index 3.
  EXPECT_EQ(image.symbols[3].section, 3);
  EXPECT_EQ(image.symbol("idle_loop"), 0x8u);
  EXPECT_EQ(image.symbol("buffer"), 0x204u);
  EXPECT_EQ(image.symbol("missing"), std::nullopt);

  struct Row {
    std::uint32_t addr;
    const char* name;  // nullptr: no symbol
  };
  // A symbol covers its address up to, but not including, address plus size: 0x7 is still
  // reset_entry and 0x8 is already idle_loop. A symbol of size zero matches its own address alone,
  // hence buffer_end at 0x210 and nothing at 0x211.
  for (Row row : std::initializer_list<Row>{{0x0, "reset_entry"},
                                            {0x7, "reset_entry"},
                                            {0x8, "idle_loop"},
                                            {0xB, "idle_loop"},
                                            {0xC, nullptr},
                                            {0x102, "text"},
                                            {0x103, nullptr},
                                            {0x20F, "buffer"},
                                            {0x210, "buffer_end"},
                                            {0x211, nullptr}}) {
    const Symbol* sym = image.symbol_at(row.addr);
    if (row.name == nullptr) {
      // The streamed text is evaluated only when the expectation fails, which is when sym is not
      // null, so reading sym->name here does not dereference a null pointer.
      EXPECT_EQ(sym, nullptr) << "at " << row.addr << " found " << sym->name;
    } else {
      ASSERT_NE(sym, nullptr) << "at " << row.addr;
      EXPECT_EQ(sym->name, row.name) << "at " << row.addr;
    }
  }
}

TEST(Loader, SymbolAtPrefersTypedSymbolsAndSkipsSectionsAndUndefined) {
  ElfBuilder b = small_image();
  // Four symbols compete for address 0, and the function is placed last of them, so taking the
  // first match would give the wrong answer. The fifth shares address 0x4 with the body of func.
  b.symbols = {
      symbol("", 0x0, 0, elf::kSttSection),
      symbol("start.S", 0x0, 0, elf::kSttFile),
      symbol("label", 0x0, 0, elf::kSttNotype),
      symbol("func", 0x0, 16),
      symbol("extern_thing", 0x4),
  };
  b.symbols[0].bind = b.symbols[1].bind = elf::kStbLocal;
  b.symbols[1].section = elf::kShnAbs;
  // Being undefined must hide extern_thing from both lookups: symbol_at(0x4) falls back to func,
  // which covers 0x0 to 0xF, and the lookup by name finds nothing.
  b.symbols[4].section = elf::kShnUndef;
  LoadedImage image = load(b.build());
  ASSERT_NE(image.symbol_at(0x0), nullptr);
  EXPECT_EQ(image.symbol_at(0x0)->name, "func");
  EXPECT_EQ(image.symbol_at(0x4)->name, "func");
  EXPECT_EQ(image.symbol("extern_thing"), std::nullopt);
}

TEST(Loader, AcceptsEdgesOfTheMemoryMap) {
  ElfBuilder b = small_image();
  b.symbols.clear();
  // The port is the single byte 0xFF0. The first segment ends there exclusively, and the second
  // spans 0xFF1 + 0xEFFF = 0xFFF0, the end of RAM, so one byte more on either would be refused.
  b.segments = {
      // Ends right at the message port.
      segment(0x0, elf::kPfR | elf::kPfX, test::be_words({0}), 0xFF0),
      // Starts right after it and runs to the end of RAM.
      segment(0xFF1, elf::kPfR | elf::kPfW, {1, 2, 3}, 0xEFFF),
      // Headers of other kinds are ignored, wherever they point.
      segment(0x20000, elf::kPfR, {9, 9}),
      segment(0xFFF0, elf::kPfR, {7}),
      // An empty loadable segment occupies no address.
      segment(0x30000, elf::kPfR, {}),
      // Any alignment is accepted.
      segment(0xFF4, elf::kPfR, {}),
  };
  // The types are changed by index, so these lines depend on the order of the list above.
  b.segments[2].type = kPtNote;
  b.segments[3].type = kPtMipsAbiflags;
  b.segments[4].align = 0x10000;
  b.segments[5].align = 3;
  LoadedImage image = load(b.build());
  // Six headers go in and the note and ABI flags ones are dropped. The two empty loadable segments
  // still count, although one lies beyond RAM and the other inside the second segment's range.
  ASSERT_EQ(image.segments.size(), 4u);
  // The empty segment at 0x30000 must not raise the end of the image.
  EXPECT_EQ(image.end(), board::kRamEnd);
  std::vector<std::uint8_t> mem = image.memory(board::kRamEnd);
  EXPECT_EQ(mem[0xFF1], 1);
  EXPECT_EQ(mem[0xFF3], 3);
  EXPECT_EQ(mem[0xFFEF], 0);
}

TEST(Loader, StrippedImageHasNoSymbols) {
  ElfBuilder b = small_image();
  b.stripped = true;
  LoadedImage image = load(b.build());
  EXPECT_TRUE(image.symbols.empty());
  // Without a symbol table the lookup answers null, as it does for an address that no symbol
  // covers.
  EXPECT_EQ(image.symbol_at(0), nullptr);
  EXPECT_EQ(image.segments.size(), 3u);
}

// One way of breaking the small image: a change to the builder, or to the
// built bytes, and a fragment of the message it must produce.
struct Breakage {
  const char* name;
  // Runs before build(), so the builder lays out the file with the change in it. This suits wrong
  // but consistent values, such as a bad address; either function may be left empty.
  std::function<void(ElfBuilder&)> edit_builder;
  // Runs after build(), on the finished file. This suits values that contradict the layout, such
  // as an offset beyond the end, and cuts at a position known only then.
  std::function<void(BuiltElf&)> edit_bytes;
  std::string message;
};

void truncate(BuiltElf& e, std::size_t size) { e.bytes.resize(size); }

std::vector<Breakage> breakages() {
  using B = ElfBuilder&;
  using E = BuiltElf&;
  // The numbers in the messages follow from small_image(), so changing it means recomputing them.
  // For example, cutting at 52 + 40 leaves 0x5c bytes, while three 32-byte program headers need
  // 0x60 bytes from offset 0x34. The data segment moved to 0xFE1 has file bytes only up to 0xFE4,
  // but its 0x10 bytes of memory reach 0xFF0, the port. The read-only segment at 0xFFFFFFFE ends
  // at 0x100000001, so the end must be computed in more than 32 bits.
  return {
      {"empty", {}, [](E e) { truncate(e, 0); }, "img.elf: empty file"},
      {"short header", {}, [](E e) { truncate(e, 20); },
       "img.elf: truncated file: 20 bytes, shorter than the 52-byte ELF header"},
      {"bad magic", {}, [](E e) { e.bytes[1] = 'X'; }, "img.elf: not an ELF file (bad magic)"},
      {"short bad magic", {}, [](E e) { e.bytes = {0x7F, 'E', 'X'}; }, "(bad magic)"},
      {"elf64", [](B b) { b.elf_class = elf::kClass64; }, {},
       "img.elf: not an ELF32 file (class 2, ELF64)"},
      {"class 0", [](B b) { b.elf_class = 0; }, {}, "not an ELF32 file (class 0)"},
      {"little-endian", [](B b) { b.data = elf::kDataLsb; }, {},
       "img.elf: little-endian, but the board is big-endian"},
      {"bad byte order", [](B b) { b.data = 7; }, {}, "unknown byte order (EI_DATA 7)"},
      {"ident version", {}, [](E e) { e.bytes[kEhIdentVersion] = 0; }, "unsupported ELF version 0"},
      {"version", [](B b) { b.version = 2; }, {}, "unsupported ELF version 2"},
      {"relocatable", [](B b) { b.type = elf::kTypeRel; }, {},
       "img.elf: not an executable (relocatable)"},
      {"shared object", {}, [](E e) { e.put16(kEhType, elf::kTypeDyn); },
       "not an executable (shared object)"},
      {"x86-64", [](B b) { b.machine = 62; }, {}, "img.elf: not a MIPS file (machine 62)"},
      {"MIPS-II", [](B b) { b.flags = 0x10000001; }, {},
       "img.elf: MIPS-II code, but the board runs MIPS-I only"},
      {"MIPS32R2", [](B b) { b.flags = 0x70001001; }, {}, "MIPS32R2 code, but the board runs"},
      {"level 15", [](B b) { b.flags = 0xF0000000; }, {},
       "unknown MIPS architecture level 15 code"},
      {"entry", [](B b) { b.entry = 0x8; }, {},
       "img.elf: entry point is 0x00000008, but the board starts at 0x00000000"},
      {"phentsize", {}, [](E e) { e.put16(kEhPhentsize, 40); },
       "program header entries are 40 bytes, not 32"},
      {"phoff far away", {}, [](E e) { e.put32(kEhPhoff, 0xFFFFFFF0); },
       "truncated file: program header table at offset 0xfffffff0 (0x60 bytes) runs past the end "
       "of the file"},
      {"cut in program headers", {}, [](E e) { truncate(e, 52 + 40); },
       "img.elf: truncated file: program header table at offset 0x00000034 (0x60 bytes) runs past "
       "the end of the file (0x5c bytes)"},
      {"no program headers", {}, [](E e) { e.put16(kEhPhnum, 0); }, "img.elf: no loadable segment"},
      {"only notes", [](B b) { for (auto& s : b.segments) s.type = kPtNote; }, {},
       "no loadable segment"},
      {"interpreter",
       [](B b) {
         // Appended after the three existing segments, hence segment 3 in the message.
         b.segments.push_back(segment(0x300, elf::kPfR, {'/'}));
         b.segments.back().type = elf::kPtInterp;
       },
       {}, "img.elf: dynamically linked (segment 3 is PT_INTERP)"},
      {"dynamic",
       [](B b) {
         // Inserted in front, so it becomes segment 0 and shifts the rest. It holds no bytes,
         // which shows that the type alone is enough for refusal.
         b.segments.insert(b.segments.begin(), segment(0x300, elf::kPfR, {}));
         b.segments.front().type = elf::kPtDynamic;
       },
       {}, "img.elf: dynamically linked (segment 0 is PT_DYNAMIC)"},
      {"dynamic section", {}, [](E e) { e.put32(e.shdr(2, kShType), elf::kShtDynamic); },
       "img.elf: dynamically linked (section 2 is SHT_DYNAMIC)"},
      {"filesz over memsz", [](B b) { b.segments[2].memsz = 2; }, {},
       "img.elf: segment 2 file size 0x4 exceeds its memory size 0x2"},
      {"segment data far away", {}, [](E e) { e.put32(e.phdr(1, kPhOffset), 0x7FFFFFF0); },
       "img.elf: segment 1 data at offset 0x7ffffff0 (0x3 bytes) runs past the end of the file"},
      {"segment data wraps", {},
       [](E e) {
         // In 32 bits, 0xFFFFFFFF + 0x10 wraps to 0xF, which would look like a range inside the
         // file; the bounds check must not add that way.
         e.put32(e.phdr(0, kPhOffset), 0xFFFFFFFF);
         e.put32(e.phdr(0, kPhFilesz), 0x10);
       },
       "segment 0 data at offset 0xffffffff (0x10 bytes) runs past the end of the file"},
      {"cut in segment data", {}, [](E e) { truncate(e, e.segment_offsets[2] + 2); },
       "segment 2 data at offset"},
      {"above RAM", [](B b) { b.segments[2].vaddr = 0xFF00; b.segments[2].memsz = 0x100; }, {},
       "img.elf: segment 2 at 0x0000ff00..0x00010000 lies outside RAM (0x00000000..0x0000fff0)"},
      {"one byte past RAM", [](B b) { b.segments[2].vaddr = 0xFFE1; }, {},
       "segment 2 at 0x0000ffe1..0x0000fff1 lies outside RAM"},
      {"address wraps", [](B b) { b.segments[1].vaddr = 0xFFFFFFFE; }, {},
       "segment 1 at 0xfffffffe..0x100000001 lies outside RAM"},
      {"over the message port",
       [](B b) { b.segments[2].vaddr = 0xF00; b.segments[2].memsz = 0x100; }, {},
       "img.elf: segment 2 at 0x00000f00..0x00001000 covers the message port at 0x00000ff0"},
      {"bss over the message port", [](B b) { b.segments[2].vaddr = 0xFE1; }, {},
       "segment 2 at 0x00000fe1..0x00000ff1 covers the message port"},
      {"overlap", [](B b) { b.segments[1].vaddr = 0xE; }, {},
       "img.elf: segment 1 at 0x0000000e..0x00000011 overlaps segment 0 at "
       "0x00000000..0x00000010"},
      {"overlap out of order", [](B b) { b.segments[0].vaddr = 0x20C; }, {},
       "segment 2 at 0x00000200..0x00000210 overlaps segment 0 at 0x0000020c..0x0000021c"},
      {"shentsize", {}, [](E e) { e.put16(kEhShentsize, 20); },
       "img.elf: section header entries are 20 bytes, not 40"},
      {"shoff far away", {}, [](E e) { e.put32(kEhShoff, 0xFFFFFF00); },
       "truncated file: section header table at offset 0xffffff00"},
      {"cut in section headers", {}, [](E e) { truncate(e, e.bytes.size() - 1); },
       "truncated file: section header table"},
      {"shstrndx out of range", {}, [](E e) { e.put16(kEhShstrndx, 99); },
       "img.elf: the section name index links to section 99, which does not exist (7 sections)"},
      {"shstrndx not strings", {}, [](E e) { e.put16(kEhShstrndx, 1); },
       "the section name index links to section 1, which is not a string table"},
      {"section name outside", {}, [](E e) { e.put32(e.shdr(2, 0), 0x10000); },
       "section 2 name offset 0x10000 lies outside the section name table"},
      {"symtab link out of range", {}, [](E e) { e.put32(e.shdr(e.symtab_index, kShLink), 50); },
       "img.elf: the symbol table links to section 50, which does not exist"},
      {"symtab link not strings", {}, [](E e) { e.put32(e.shdr(e.symtab_index, kShLink), 1); },
       "the symbol table links to section 1, which is not a string table"},
      {"symtab entsize", {}, [](E e) { e.put32(e.shdr(e.symtab_index, kShEntsize), 12); },
       "symbol table entries are 12 bytes, not 16"},
      {"symtab size", {}, [](E e) { e.put32(e.shdr(e.symtab_index, kShSize), 0x38); },
       "symbol table size 0x38 is not a multiple of 16"},
      {"symtab far away", {}, [](E e) { e.put32(e.shdr(e.symtab_index, kShOffset), 0xFFFFFFF0); },
       "symbol table at offset 0xfffffff0"},
      {"strtab far away", {}, [](E e) { e.put32(e.shdr(e.strtab_index, kShOffset), 0x80000000); },
       "string table (section 5) at offset 0x80000000"},
      {"symbol name outside", {}, [](E e) { e.put32(e.symtab_offset + 16 * 2, 0x1000); },
       "img.elf: symbol 2 name offset 0x1000 lies outside the string table"},
      {"symbol name unterminated", {},
       [](E e) {
         // Cut the string table just before the last name's NUL.
         std::uint32_t at = e.shdr(e.strtab_index, kShSize);
         // Only the size field in the section header shrinks, and the bytes stay where they are.
         // The last name then has no terminator inside the table. It belongs to buffer_end, the
         // sixth symbol, numbered 6 because entry 0 of the table is the null symbol.
         std::uint32_t size = load_be32(&e.bytes.at(at));
         e.put32(at, size - 1);
       },
       "img.elf: symbol 6 name runs past the end of the string table"},
  };
}

TEST(Loader, RefusesBrokenFilesWithOneClearMessage) {
  for (const Breakage& row : breakages()) {
    ElfBuilder builder = small_image();
    // The order matters: builder edits have no effect after build(), and byte edits need the
    // offsets that build() records. An empty std::function tests false, and calling it would
    // throw.
    if (row.edit_builder) row.edit_builder(builder);
    BuiltElf built = builder.build();
    if (row.edit_bytes) row.edit_bytes(built);
    try {
      load(built);
      // Reached only when no exception was thrown, that is, when the broken file was accepted. An
      // exception of another type is not caught below and fails the test as well.
      ADD_FAILURE() << row.name << ": loaded, expected \"" << row.message << "\"";
    } catch (const ImageError& e) {
      std::string what = e.what();
      // Checked apart from the fragment, since many rows leave the file name out of their expected
      // message.
      EXPECT_TRUE(what.starts_with("img.elf: ")) << row.name << ": " << what;
      EXPECT_NE(what.find(row.message), std::string::npos)
          << row.name << ": got \"" << what << "\", expected \"" << row.message << "\"";
      EXPECT_EQ(what.find('\n'), std::string::npos) << row.name << ": " << what;
    }
  }
}

TEST(Loader, SurvivesEveryTruncation) {
  BuiltElf built = small_image().build();
  // Stops one byte short of the full file, which would load. Even the longest prefix must fail, as
  // the section header table runs to the last byte of the file.
  for (std::size_t size = 0; size < built.bytes.size(); ++size) {
    std::vector<std::uint8_t> prefix(built.bytes.begin(), built.bytes.begin() + size);
    EXPECT_THROW(load_image(prefix, "cut.elf"), ImageError) << "size " << size;
  }
}

// What a file's own headers say it loads, read straight from its bytes:
// the entry, the flags and each PT_LOAD segment, as big-endian ELF32 puts
// them. Only for a file the loader accepted, so every field is in the file.
struct HeaderSays {
  std::uint32_t entry = 0, flags = 0;
  std::vector<LoadSegment> segments;
};

HeaderSays header_says(const std::vector<std::uint8_t>& bytes) {
  const auto half = [&](std::size_t at) { return static_cast<std::uint32_t>(bytes.at(at) << 8 | bytes.at(at + 1)); };
  const auto word = [&](std::size_t at) { return half(at) << 16 | half(at + 2); };
  HeaderSays says;
  says.entry = word(24);
  says.flags = word(36);
  const std::uint32_t phoff = word(kEhPhoff), phentsize = half(kEhPhentsize), phnum = half(kEhPhnum);
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t ph = phoff + std::size_t{i} * phentsize;
    if (word(ph) != elf::kPtLoad) continue;
    LoadSegment segment;
    const std::uint32_t offset = word(ph + kPhOffset), filesz = word(ph + kPhFilesz);
    segment.vaddr = word(ph + 8);
    segment.memsz = word(ph + 20);
    segment.flags = word(ph + 24);
    segment.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + filesz);
    segment.header = i;
    says.segments.push_back(segment);
  }
  return says;
}

// Random damage to a valid file, mostly to its headers. Each damaged file
// is either refused with one line that names it and a fault, or loads to
// exactly what its headers say, and only where the board lets an image
// load: entry 0, segments in RAM, over no port, not overlapping, with no
// more file bytes than memory. A loader that silently loads something else
// fails here.
TEST(Loader, SurvivesRandomCorruption) {
  const std::vector<std::uint8_t> valid = small_image().build().bytes;
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<std::size_t> anywhere(0, valid.size() - 1);
  // Most faults worth finding are in the header and program headers.
  std::uniform_int_distribution<std::size_t> in_headers(0, 52 + 3 * 32 - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  constexpr std::uint8_t kSpecial[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  const auto covers = [](const LoadSegment& s, std::uint32_t address) {
    return address >= s.vaddr && address - s.vaddr < s.memsz;
  };
  std::size_t refused = 0, loaded = 0;
  for (int iteration = 0; iteration < 5000; ++iteration) {
    std::vector<std::uint8_t> bytes = valid;
    for (int n = count(rng); n > 0; --n) {
      std::size_t at = (rng() & 1) ? in_headers(rng) : anywhere(rng);
      bytes[at] = (rng() & 3) == 0 ? kSpecial[rng() % std::size(kSpecial)]
                                   : static_cast<std::uint8_t>(byte(rng));
    }
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    LoadedImage image;
    try {
      image = load_image(bytes, "fuzz.elf");
    } catch (const ImageError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("fuzz.elf: ") && what.size() > 10) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
      ++refused;
      continue;
    }
    ++loaded;
    const HeaderSays says = header_says(bytes);
    EXPECT_EQ(image.entry, 0u);
    EXPECT_EQ(image.entry, says.entry);
    EXPECT_EQ(image.flags, says.flags);
    ASSERT_EQ(image.segments.size(), says.segments.size());
    std::vector<std::uint8_t> memory(board::kRamEnd, 0);
    for (std::size_t i = 0; i < says.segments.size(); ++i) {
      const LoadSegment& got = image.segments[i];
      const LoadSegment& want = says.segments[i];
      SCOPED_TRACE("segment " + std::to_string(i));
      EXPECT_EQ(got.vaddr, want.vaddr);
      EXPECT_EQ(got.memsz, want.memsz);
      EXPECT_EQ(got.flags, want.flags);
      EXPECT_EQ(got.header, want.header);
      EXPECT_TRUE(got.bytes == want.bytes);
      EXPECT_LE(want.bytes.size(), want.memsz);
      EXPECT_LE(std::uint64_t{want.vaddr} + want.memsz, board::kRamEnd);
      EXPECT_FALSE(covers(want, board::kMsgPort) || covers(want, board::kConsolePort));
      for (std::size_t j = 0; j < i; ++j) {
        const LoadSegment& other = says.segments[j];
        const bool apart = want.memsz == 0 || other.memsz == 0 || want.vaddr + want.memsz <= other.vaddr ||
                           other.vaddr + other.memsz <= want.vaddr;
        EXPECT_TRUE(apart) << "overlaps segment " << j;
      }
      if (std::uint64_t{want.vaddr} + want.bytes.size() <= memory.size()) {
        std::copy(want.bytes.begin(), want.bytes.end(), memory.begin() + want.vaddr);
      }
    }
    EXPECT_TRUE(image.memory(board::kRamEnd) == memory) << "the memory is not what the segments say";
    // The rest of what a caller asks of a loaded image must not fault
    // either (the sanitizers run this too).
    broken_image_rules(image);
    image.end();
    for (std::uint32_t addr = 0; addr < 0x300; addr += 4) image.symbol_at(addr);
  }
  // Both sides are exercised.
  EXPECT_GT(refused, 100u);
  EXPECT_GT(loaded, 100u);
}

class LoaderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory, which TearDown deletes whole.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("loader_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(LoaderFile, ReadsAFile) {
  std::string path = (dir_ / "small.elf").string();
  std::vector<std::uint8_t> bytes = small_image().build().bytes;
  test::write_file(path, bytes);
  LoadedImage image = load_image_file(path);
  // The image takes the path as it was passed for its name, not just the last component.
  EXPECT_EQ(image.name, path);
  EXPECT_EQ(image.symbol("counter"), 0x200u);
}

TEST_F(LoaderFile, NamesTheFileInIoErrors) {
  std::string missing = (dir_ / "x.elf").string();
  try {
    load_image_file(missing);
    ADD_FAILURE() << "loaded a missing file";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot open: No such file or directory");
  }
  try {
    // On Linux a directory can be opened for reading and fails only at the read, so this reaches a
    // different error path from the missing file.
    load_image_file(dir_.string());
    ADD_FAILURE() << "loaded a directory";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()), dir_.string() + ": cannot read: Is a directory");
  }
  std::string text = (dir_ / "notes.txt").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is loaded. Its six bytes are also shorter than an ELF header, so the magic must
  // be judged before the length.
  std::ofstream(text) << "hello\n";
  try {
    load_image_file(text);
    ADD_FAILURE() << "loaded a text file";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()), text + ": not an ELF file (bad magic)");
  }
}

// A file from the real assembler and linker, with the extra program headers
// and sections they add, loads to exactly the bytes objcopy extracts.
TEST_F(LoaderFile, AgreesWithBinutils) {
  // One missing tool is enough to skip, since the three commands form a chain.
  if (test::mips_as().empty() || test::mips_ld().empty() || test::mips_objcopy().empty()) {
    GTEST_SKIP() << "MIPS cross binutils not installed";
  }
  std::ofstream(dir_ / "t.s") << R"(
        .set noreorder
        .text
        .globl reset_entry
        .type reset_entry, @function
reset_entry:
        li $sp, 0xfff0
        la $t0, word
        lw $t1, 0($t0)
        j reset_entry
        sw $t1, 4($t0)
        .size reset_entry, . - reset_entry
        .section .rodata
text:   .asciz "hello"
        .data
word:   .word 0x01020304
        .bss
        .globl buffer
        .type buffer, @object
buffer: .space 12
        .size buffer, 12
)";
  // Starting at address 0 makes an offset in the flat binary equal to a memory address. Placing
  // .bss in the data header after .data turns it into that segment's zeroed tail instead of a
  // fourth segment.
  std::ofstream(dir_ / "t.ld") << R"(
ENTRY(reset_entry)
PHDRS { code PT_LOAD; rodata PT_LOAD; data PT_LOAD; }
SECTIONS {
  . = 0;
  .text : { *(.text) } :code
  .rodata : { *(.rodata) } :rodata
  .data : { *(.data) } :data
  .bss : { *(.bss) } :data
}
)";
  std::string d = dir_.string();
  // Each command reads the file written by the one before it, so the order is fixed, and the loop
  // stops at the first that fails.
  const std::vector<std::vector<std::string>> commands = {
      {test::mips_as(), "-EB", "-march=mips1", "-o", d + "/t.o", d + "/t.s"},
      {test::mips_ld(), "-EB", "-static", "-T", d + "/t.ld", "-o", d + "/t.elf", d + "/t.o"},
      {test::mips_objcopy(), "-O", "binary", d + "/t.elf", d + "/t.bin"},
  };
  for (const std::vector<std::string>& argv : commands) {
    const test::ProcessResult result = test::run_process(argv);
    ASSERT_TRUE(result.exited(0)) << test::describe(argv, result);
  }

  LoadedImage image = load_image_file(d + "/t.elf");
  ASSERT_EQ(image.segments.size(), 3u);
  const std::vector<std::uint8_t> expected = test::read_file_bytes(d + "/t.bin");
  // Without this an empty file would compare equal to a view of length zero and the test would
  // pass without checking anything.
  ASSERT_FALSE(expected.empty());
  // The view is cut to the length of the binary, because objcopy leaves out the trailing .bss,
  // which the image itself does count in end().
  std::vector<std::uint8_t> mem = image.memory(static_cast<std::uint32_t>(expected.size()));
  EXPECT_EQ(mem, expected);
  ASSERT_TRUE(image.symbol("buffer").has_value());
  // The zero-initialised buffer lies in the data segment's tail.
  EXPECT_GE(*image.symbol("buffer"), image.segments[2].vaddr + image.segments[2].bytes.size());
  EXPECT_LE(*image.symbol("buffer") + 12, image.end());
  ASSERT_NE(image.symbol_at(0x8), nullptr);
  EXPECT_EQ(image.symbol_at(0x8)->name, "reset_entry");
  // Offset 11 is the last byte of the 12-byte buffer, so this checks that the size from the
  // assembler reaches the lookup.
  EXPECT_EQ(image.symbol_at(*image.symbol("buffer") + 11)->name, "buffer");
}

}  // namespace
}  // namespace thrice
