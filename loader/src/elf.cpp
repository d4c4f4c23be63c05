/*
 * Decodes an ELF32 file held in memory, in stages that build on each other. The header gives the
 * byte order and the place of both tables, and the section table in turn leads to the symbols and
 * the names. Tables and strings are cut from the file by file_range(), which throws ElfError on a
 * range that does not fit, and Fields then decodes numbers from a span holding one structure. The
 * results own their names and keep no reference to the buffer. A structural fault ends the read
 * with an exception, so no half-filled result is returned.
 */
#include "thrice/elf.h"

#include <algorithm>

#include "thrice/hex.h"

namespace thrice::elf {

namespace {

// The fields of one structure, already known to lie in the file, read in the
// file's byte order.
class Fields {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the object.
  Fields(std::span<const std::uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  std::uint8_t u8(std::size_t at) const { return bytes_[checked(at, 1)]; }

  std::uint16_t u16(std::size_t at) const {
    std::size_t i = checked(at, 2);
    std::uint16_t a = bytes_[i], b = bytes_[i + 1];
    // The operands are promoted to int before the shift, so no bits are lost. Bytes 12 34 (hex)
    // give 0x1234 in big-endian order and 0x3412 in little-endian.
    return static_cast<std::uint16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
  }

  std::uint32_t u32(std::size_t at) const {
    std::size_t i = checked(at, 4);
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Bytes are taken most significant first in either order, so a little-endian field is walked
      // backwards from i + 3: 78 56 34 12 gives 0x12345678.
      std::uint32_t byte = bytes_[big_endian_ ? i + k : i + 3 - k];
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  // Structure layouts are fixed and every caller sized the span from them,
  // so a miss here is a bug in this file, not a fault of the input.
  std::size_t checked(std::size_t at, std::size_t width) const {
    // A logic_error is not an ElfError, so a handler for malformed files does not catch it.
    if (at + width > bytes_.size()) throw std::logic_error("ELF field read past its structure");
    return at;
  }

  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

bool big_endian(const Header& header) { return header.data == kDataMsb; }

// The NUL-terminated string at `offset` in a string table.
std::string read_string(std::span<const std::uint8_t> table, std::uint32_t offset,
                        const std::string& what, const std::string& table_name) {
  // An offset equal to the table size is refused too, so an empty table has no valid offset, not
  // even 0.
  if (offset >= table.size()) {
    throw ElfError(what + " name offset " + hex_short(offset) + " lies outside the " + table_name +
                   " (" + hex_short(table.size()) + " bytes)");
  }
  auto begin = table.begin() + offset;
  // The search ends at the table's end, so an unterminated name becomes an error instead of
  // running into the bytes that follow.
  auto nul = std::find(begin, table.end(), std::uint8_t{0});
  if (nul == table.end()) {
    throw ElfError(what + " name runs past the end of the " + table_name);
  }
  return std::string(begin, nul);
}

// The contents of a string table section named by index.
std::span<const std::uint8_t> string_table(std::span<const std::uint8_t> file,
                                           const std::vector<SectionHeader>& sections,
                                           std::uint32_t index, const std::string& user) {
  // Uses only a section's type, offset and size, because read_section_headers() calls this before
  // the section names are filled in. `user` says in the error who made the link.
  if (index >= sections.size()) {
    throw ElfError(user + " links to section " + std::to_string(index) +
                   ", which does not exist (" + std::to_string(sections.size()) + " sections)");
  }
  const SectionHeader& section = sections[index];
  if (section.type != kShtStrtab) {
    throw ElfError(user + " links to section " + std::to_string(index) +
                   ", which is not a string table");
  }
  return file_range(file, section.offset, section.size,
                    "string table (section " + std::to_string(index) + ")");
}

}  // namespace

// The size is compared with what is left after `offset`, and the offset is tested first so that
// the subtraction cannot go below zero. In a 100-byte file, offset 96 takes size 4 but not 5, and
// offset 100 with size 0 gives an empty span. The result points into `file`.
std::span<const std::uint8_t> file_range(std::span<const std::uint8_t> file, std::uint64_t offset,
                                         std::uint64_t size, const std::string& what) {
  // Both operands come from 32-bit fields, so the 64-bit sum cannot wrap.
  if (offset > file.size() || size > file.size() - offset) {
    throw ElfError(what + " at offset " + hex(offset) + " (" + hex_short(size) +
                   " bytes) runs past the end of the file (" + hex_short(file.size()) + " bytes)");
  }
  return file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

Header read_header(std::span<const std::uint8_t> file) {
  if (file.empty()) throw ElfError("empty file");
  // A file shorter than the magic is compared on the bytes it has, so a lone 0x7F is reported as
  // truncated, not as a foreign format.
  std::size_t magic_bytes = std::min<std::size_t>(file.size(), sizeof kMagic);
  if (!std::equal(file.begin(), file.begin() + magic_bytes, kMagic)) {
    throw ElfError("not an ELF file (bad magic)");
  }
  // This must come before the direct indexing below, which has no bounds check of its own.
  if (file.size() < kHeaderSize) {
    throw ElfError("truncated file: " + std::to_string(file.size()) +
                   " bytes, shorter than the 52-byte ELF header");
  }
  Header header;
  // These four are single bytes, so they can be read before the byte order is known.
  header.elf_class = file[header_offset::kClass];
  header.data = file[header_offset::kData];
  header.ident_version = file[header_offset::kIdentVersion];
  header.os_abi = file[header_offset::kOsAbi];
  // Checked before the wider fields, because ELF64 lays out its header differently and the offsets
  // used here would not fit.
  if (header.elf_class != kClass32) {
    throw ElfError(header.elf_class == kClass64
                       ? "not an ELF32 file (class 2, ELF64)"
                       : "not an ELF32 file (class " + std::to_string(header.elf_class) + ")");
  }
  if (header.data != kDataMsb && header.data != kDataLsb) {
    throw ElfError("unknown byte order (EI_DATA " + std::to_string(header.data) + ")");
  }
  Fields f(file.first(kHeaderSize), big_endian(header));
  header.type = f.u16(header_offset::kType);
  header.machine = f.u16(header_offset::kMachine);
  header.version = f.u32(header_offset::kVersion);
  header.entry = f.u32(header_offset::kEntry);
  header.phoff = f.u32(header_offset::kPhoff);
  header.shoff = f.u32(header_offset::kShoff);
  header.flags = f.u32(header_offset::kFlags);
  header.ehsize = f.u16(header_offset::kEhsize);
  header.phentsize = f.u16(header_offset::kPhentsize);
  header.phnum = f.u16(header_offset::kPhnum);
  header.shentsize = f.u16(header_offset::kShentsize);
  header.shnum = f.u16(header_offset::kShnum);
  header.shstrndx = f.u16(header_offset::kShstrndx);
  return header;
}

std::vector<ProgramHeader> read_program_headers(std::span<const std::uint8_t> file,
                                                const Header& header) {
  std::vector<ProgramHeader> result;
  // Returning here leaves phentsize and phoff unchecked, so a file without program headers may
  // hold any value in them.
  if (header.phnum == 0) return result;
  if (header.phentsize != kProgramHeaderSize) {
    throw ElfError("program header entries are " + std::to_string(header.phentsize) +
                   " bytes, not 32");
  }
  // The whole table is checked at once, so the subspans in the loop stay inside it: 3 entries need
  // 96 bytes from phoff.
  auto table = file_range(file, header.phoff,
                          std::uint64_t{header.phnum} * kProgramHeaderSize,
                          "truncated file: program header table");
  for (std::size_t i = 0; i < header.phnum; ++i) {
    Fields f(table.subspan(i * kProgramHeaderSize, kProgramHeaderSize), big_endian(header));
    ProgramHeader ph;
    ph.type = f.u32(0);
    ph.offset = f.u32(4);
    ph.vaddr = f.u32(8);
    ph.paddr = f.u32(12);
    ph.filesz = f.u32(16);
    ph.memsz = f.u32(20);
    ph.flags = f.u32(24);
    ph.align = f.u32(28);
    result.push_back(ph);
  }
  return result;
}

std::vector<SectionHeader> read_section_headers(std::span<const std::uint8_t> file,
                                                const Header& header) {
  std::vector<SectionHeader> result;
  // No table, or the extended numbering that only files with 0xFF00 or more
  // sections need: neither carries anything the loader uses.
  if (header.shoff == 0 || header.shnum == 0) return result;
  // The size must match exactly, since the loop steps by the constant and not by the file's value.
  if (header.shentsize != kSectionHeaderSize) {
    throw ElfError("section header entries are " + std::to_string(header.shentsize) +
                   " bytes, not 40");
  }
  auto table = file_range(file, header.shoff,
                          std::uint64_t{header.shnum} * kSectionHeaderSize,
                          "truncated file: section header table");
  for (std::size_t i = 0; i < header.shnum; ++i) {
    Fields f(table.subspan(i * kSectionHeaderSize, kSectionHeaderSize), big_endian(header));
    SectionHeader sh;
    sh.name_offset = f.u32(0);
    sh.type = f.u32(4);
    sh.flags = f.u32(8);
    sh.addr = f.u32(12);
    sh.offset = f.u32(16);
    sh.size = f.u32(20);
    sh.link = f.u32(24);
    sh.info = f.u32(28);
    sh.addralign = f.u32(32);
    sh.entsize = f.u32(36);
    result.push_back(sh);
  }
  // Names need a second pass: the name table is itself one of these sections and may sit at any
  // index, so all headers must be read first. With shstrndx 0 the names stay empty.
  if (header.shstrndx != kShnUndef) {
    auto names = string_table(file, result, header.shstrndx, "the section name index");
    // Entry 0 is resolved like the others, so its name offset must lie in the table too.
    for (std::size_t i = 0; i < result.size(); ++i) {
      result[i].name = read_string(names, result[i].name_offset, "section " + std::to_string(i),
                                   "section name table");
    }
  }
  return result;
}

std::vector<SymbolEntry> read_symbols(std::span<const std::uint8_t> file, const Header& header,
                                      const std::vector<SectionHeader>& sections) {
  std::vector<SymbolEntry> result;
  // The first symbol table in section order is used; a later one is ignored.
  auto symtab = std::find_if(sections.begin(), sections.end(),
                             [](const SectionHeader& s) { return s.type == kShtSymtab; });
  if (symtab == sections.end()) return result;
  if (symtab->entsize != kSymbolSize) {
    throw ElfError("symbol table entries are " + std::to_string(symtab->entsize) +
                   " bytes, not 16");
  }
  // Without this the division below would silently drop a partial last entry: 40 bytes would count
  // as 2 symbols.
  if (symtab->size % kSymbolSize != 0) {
    throw ElfError("symbol table size " + hex_short(symtab->size) + " is not a multiple of 16");
  }
  auto table = file_range(file, symtab->offset, symtab->size, "symbol table");
  // The link is checked even when the table turns out to hold no symbols.
  auto strings = string_table(file, sections, symtab->link, "the symbol table");
  std::size_t count = table.size() / kSymbolSize;
  // Entry 0 is skipped, so result[0] is symbol 1 of the file, while error messages keep the file's
  // own numbering. A table of 0 or 16 bytes gives no symbols.
  for (std::size_t i = 1; i < count; ++i) {
    Fields f(table.subspan(i * kSymbolSize, kSymbolSize), big_endian(header));
    SymbolEntry sym;
    sym.name = read_string(strings, f.u32(0), "symbol " + std::to_string(i), "string table");
    sym.value = f.u32(4);
    sym.size = f.u32(8);
    sym.info = f.u8(12);
    sym.other = f.u8(13);
    sym.shndx = f.u16(14);
    result.push_back(std::move(sym));
  }
  return result;
}

// The order matters: each later stage takes the header, and the symbols also need the sections.
// The first fault thrown ends the read.
File read_file(std::span<const std::uint8_t> file) {
  File result;
  result.header = read_header(file);
  result.program_headers = read_program_headers(file, result.header);
  result.sections = read_section_headers(file, result.header);
  result.symbols = read_symbols(file, result.header, result.sections);
  return result;
}

std::string type_name(std::uint16_t type) {
  switch (type) {
    case 0: return "no file type";
    case kTypeRel: return "relocatable";
    case kTypeExec: return "executable";
    case kTypeDyn: return "shared object";
    case kTypeCore: return "core file";
    default: return "type " + std::to_string(type);
  }
}

std::string mips_arch_name(std::uint32_t flags) {
  // The position in this list is the architecture level, so an entry put in the middle would
  // rename every level after it.
  static constexpr const char* kNames[] = {
      "MIPS-I",   "MIPS-II",  "MIPS-III",  "MIPS-IV",   "MIPS-V",   "MIPS32",
      "MIPS64",   "MIPS32R2", "MIPS64R2",  "MIPS32R6",  "MIPS64R6",
  };
  // The level is the top four bits: flags 0x70000001 give 7, "MIPS32R2". Levels 11 to 15 have no
  // entry and are reported by number.
  std::uint32_t level = (flags & kMipsArchMask) >> kMipsArchShift;
  if (level < std::size(kNames)) return kNames[level];
  return "unknown MIPS architecture level " + std::to_string(level);
}

}  // namespace thrice::elf
