/*
 * Lays out an ELF32 file in one pass over a growing byte vector. Space for the file header and
 * program headers is reserved first, then segment bytes, section contents and the section header
 * table are appended, and the reserved space is filled once the offsets exist. Offsets and section
 * indices are recorded on the way in the returned BuiltElf, whose methods turn them into positions
 * for patching. Values from the builder's fields are written without validation, so malformed
 * files can be built as easily as good ones.
 */
#include "support/elf_builder.h"

#include <algorithm>
#include <stdexcept>

#include "thrice/bytes.h"

namespace thrice::test {

namespace {

// Grows the vector first and then stores into its new tail; the pointer is taken after the resize
// because that may move the buffer.
void append_be(std::vector<std::uint8_t>& out, std::size_t length, std::uint32_t value) {
  out.resize(out.size() + length);
  store_be(out.data() + out.size() - length, length, value);
}

void append16(std::vector<std::uint8_t>& out, std::uint16_t value) { append_be(out, 2, value); }
void append32(std::vector<std::uint8_t>& out, std::uint32_t value) { append_be(out, 4, value); }

// Adds zeros up to the next multiple, so 10 bytes padded to 4 become 12, and 12 stay 12. The
// alignment must not be zero.
void pad_to(std::vector<std::uint8_t>& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// Appends a NUL-terminated name to a string table and returns its offset.
std::uint32_t add_string(std::vector<std::uint8_t>& table, const std::string& name) {
  // Taken before the append, so it points at the name's first character. In a table holding just
  // its leading NUL, \".seg0\" gets offset 1 and the next name offset 7.
  auto offset = static_cast<std::uint32_t>(table.size());
  table.insert(table.end(), name.begin(), name.end());
  table.push_back(0);
  return offset;
}

// A section header as the file holds it; the name is an offset into the
// section name table.
using Section = elf::SectionHeader;

constexpr std::uint32_t kShfWrite = 1;
constexpr std::uint32_t kShfAlloc = 2;
constexpr std::uint32_t kShfExecinstr = 4;

}  // namespace

// With ELF32's 52-byte header and 32-byte entries, phdr(1, 16) is 52 + 32 + 16 = 100, the second
// segment's p_filesz. The index is not checked against the number of segments.
std::uint32_t BuiltElf::phdr(std::size_t index, std::uint32_t field) const {
  return phoff + static_cast<std::uint32_t>(index * elf::kProgramHeaderSize) + field;
}

// Index 0 is the null section, so segment i is described by section header i + 1. Only meaningful
// for a file that was not stripped.
std::uint32_t BuiltElf::shdr(std::size_t index, std::uint32_t field) const {
  return shoff + static_cast<std::uint32_t>(index * elf::kSectionHeaderSize) + field;
}

void BuiltElf::put16(std::uint32_t offset, std::uint16_t value) {
  // The sum is formed in size_t, so where that is 64 bits wide an offset near the top of the
  // 32-bit range cannot wrap past the check.
  if (std::size_t{offset} + 2 > bytes.size()) throw std::out_of_range("put16 past the end of the file");
  store_be(&bytes[offset], 2, value);
}

void BuiltElf::put32(std::uint32_t offset, std::uint32_t value) {
  if (std::size_t{offset} + 4 > bytes.size()) throw std::out_of_range("put32 past the end of the file");
  store_be32(&bytes[offset], value);
}

BuiltElf ElfBuilder::build() const {
  BuiltElf built;
  std::vector<std::uint8_t>& out = built.bytes;
  // Reserves zeroed room for the headers so that segment offsets are final from the start.
  out.assign(elf::kHeaderSize + segments.size() * elf::kProgramHeaderSize, 0);
  built.phoff = segments.empty() ? 0 : static_cast<std::uint32_t>(elf::kHeaderSize);

  for (const ElfSegment& seg : segments) {
    pad_to(out, 4);
    built.segment_offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), seg.bytes.begin(), seg.bytes.end());
  }

  std::vector<Section> sections;
  if (!stripped) {
    // Both string tables open with a NUL, so that name offset 0 means the empty name, as the null
    // section and null symbol need.
    std::vector<std::uint8_t> shstrtab(1, 0);
    std::vector<std::uint8_t> strtab(1, 0);
    // ELF reserves section 0 as a null entry.
    sections.emplace_back();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const ElfSegment& seg = segments[i];
      Section s;
      s.name_offset = add_string(shstrtab, seg.section_name.empty() ? ".seg" + std::to_string(i)
                                                             : seg.section_name);
      s.type = elf::kShtProgbits;
      // Allocation is unconditional, write and execute follow the segment: a readable, executable
      // segment gets 2 | 4 = 6.
      s.flags = kShfAlloc | (seg.flags & elf::kPfW ? kShfWrite : 0) |
                (seg.flags & elf::kPfX ? kShfExecinstr : 0);
      s.addr = seg.vaddr;
      s.offset = built.segment_offsets[i];
      s.size = static_cast<std::uint32_t>(seg.bytes.size());
      s.addralign = seg.align;
      sections.push_back(s);
    }

    // Entry 0 is the null symbol. It counts as local, which is why the count below starts at 1.
    std::vector<std::uint8_t> symtab(elf::kSymbolSize, 0);
    std::uint32_t locals = 1;
    for (const ElfSymbol& sym : symbols) {
      std::uint16_t shndx = elf::kShnAbs;
      if (sym.section) {
        shndx = *sym.section;
      } else {
        // The first loadable segment that holds the value wins. The range runs to the memory size,
        // so symbols in the zero-filled tail count too: at 0x1000 with 16 file bytes and memsz 32,
        // 0x1010 is inside and 0x1020 is not. The 64-bit end keeps a segment reaching the top of
        // the address space from wrapping to 0.
        for (std::size_t i = 0; i < segments.size(); ++i) {
          const ElfSegment& seg = segments[i];
          std::uint64_t end = std::uint64_t{seg.vaddr} + seg.memsz.value_or(seg.bytes.size());
          if (seg.type == elf::kPtLoad && sym.value >= seg.vaddr && sym.value < end) {
            shndx = static_cast<std::uint16_t>(i + 1);
            break;
          }
        }
      }
      append32(symtab, add_string(strtab, sym.name));
      append32(symtab, sym.value);
      append32(symtab, sym.size);
      // Binding sits in the high nibble and type in the low one: a global function is (1 << 4) | 2
      // = 0x12.
      symtab.push_back(static_cast<std::uint8_t>((sym.bind << 4) | (sym.type & 0x0F)));
      symtab.push_back(0);
      append16(symtab, shndx);
      // This total becomes the table's sh_info, which ELF defines as the index of the first
      // non-local symbol. Symbols are written in the order given, so locals must come first in the
      // list for it to be right.
      if (sym.bind == elf::kStbLocal) ++locals;
    }

    auto place = [&](const std::vector<std::uint8_t>& contents) {
      pad_to(out, 4);
      auto offset = static_cast<std::uint32_t>(out.size());
      out.insert(out.end(), contents.begin(), contents.end());
      return offset;
    };
    // Indices are assigned before the three headers are pushed, because .symtab links to .strtab
    // by index. They must match the push order below: with two segments they are 3, 4 and 5.
    built.symtab_index = static_cast<std::uint16_t>(sections.size());
    built.strtab_index = static_cast<std::uint16_t>(sections.size() + 1);
    built.shstrtab_index = static_cast<std::uint16_t>(sections.size() + 2);

    Section sym_section;
    sym_section.name_offset = add_string(shstrtab, ".symtab");
    sym_section.type = elf::kShtSymtab;
    sym_section.size = static_cast<std::uint32_t>(symtab.size());
    sym_section.link = built.strtab_index;
    sym_section.info = locals;
    sym_section.addralign = 4;
    sym_section.entsize = elf::kSymbolSize;
    Section str_section;
    str_section.name_offset = add_string(shstrtab, ".strtab");
    str_section.type = elf::kShtStrtab;
    str_section.size = static_cast<std::uint32_t>(strtab.size());
    str_section.addralign = 1;
    Section shstr_section;
    // The table holds its own name too, so this must be added before its size is taken and its
    // contents are placed.
    shstr_section.name_offset = add_string(shstrtab, ".shstrtab");
    shstr_section.type = elf::kShtStrtab;
    shstr_section.size = static_cast<std::uint32_t>(shstrtab.size());
    shstr_section.addralign = 1;

    sym_section.offset = built.symtab_offset = place(symtab);
    str_section.offset = built.strtab_offset = place(strtab);
    shstr_section.offset = place(shstrtab);
    sections.push_back(sym_section);
    sections.push_back(str_section);
    sections.push_back(shstr_section);

    pad_to(out, 4);
    built.shoff = static_cast<std::uint32_t>(out.size());
    for (const Section& s : sections) {
      // Ten words in the order ELF32 gives a section header; reordering them would corrupt the
      // table.
      for (std::uint32_t field : {s.name_offset, s.type, s.flags, s.addr, s.offset, s.size, s.link, s.info,
                                  s.addralign, s.entsize}) {
        append32(out, field);
      }
    }
  }

  // The header and program headers go last, once every offset is known.
  std::vector<std::uint8_t> head = {elf::kMagic[0], elf::kMagic[1], elf::kMagic[2], elf::kMagic[3],
                                    elf_class, data, ident_version};
  head.resize(16, 0);
  append16(head, type);
  append16(head, machine);
  append32(head, version);
  append32(head, entry);
  append32(head, built.phoff);
  append32(head, built.shoff);
  append32(head, flags);
  append16(head, static_cast<std::uint16_t>(elf::kHeaderSize));
  append16(head, static_cast<std::uint16_t>(elf::kProgramHeaderSize));
  append16(head, static_cast<std::uint16_t>(segments.size()));
  append16(head, static_cast<std::uint16_t>(elf::kSectionHeaderSize));
  // A stripped file has no sections, so the count, the table offset and the name table index are
  // all 0.
  append16(head, static_cast<std::uint16_t>(sections.size()));
  append16(head, built.shstrtab_index);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ElfSegment& seg = segments[i];
    auto filesz = static_cast<std::uint32_t>(seg.bytes.size());
    // The address is written twice, as p_vaddr and again as p_paddr.
    for (std::uint32_t field : {seg.type, built.segment_offsets[i], seg.vaddr, seg.vaddr, filesz,
                                seg.memsz.value_or(filesz), seg.flags, seg.align}) {
      append32(head, field);
    }
  }
  // The head is exactly as long as the space reserved at the start, 52 bytes plus 32 per segment,
  // so no segment byte is overwritten.
  std::copy(head.begin(), head.end(), out.begin());
  return built;
}

ElfSegment segment(std::uint32_t vaddr, std::uint32_t flags, std::vector<std::uint8_t> bytes,
                   std::optional<std::uint32_t> memsz) {
  ElfSegment seg;
  seg.vaddr = vaddr;
  seg.flags = flags;
  seg.bytes = std::move(bytes);
  seg.memsz = memsz;
  return seg;
}

ElfSymbol symbol(std::string name, std::uint32_t value, std::uint32_t size, std::uint8_t type) {
  ElfSymbol sym;
  sym.name = std::move(name);
  sym.value = value;
  sym.size = size;
  sym.type = type;
  return sym;
}

std::vector<std::uint8_t> be_words(std::initializer_list<std::uint32_t> words) {
  // Builds a vector explicitly to select the other overload instead of calling itself.
  return be_words(std::vector<std::uint32_t>(words));
}

std::vector<std::uint8_t> be_words(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words) append32(out, w);
  return out;
}

}  // namespace thrice::test
