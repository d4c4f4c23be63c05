// Writes small ELF32 files for tests: a header, program headers with their
// bytes, and (unless stripped) one section per segment plus .symtab,
// .strtab and .shstrtab. Every header field has a field here so that a test
// can build the file it needs, valid or broken; BuiltElf tells where each
// table landed so that a test can also break bytes after building.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "thrice/elf.h"

namespace thrice::test {

struct ElfSegment {
  std::uint32_t type = elf::kPtLoad;
  std::uint32_t vaddr = 0;
  std::uint32_t flags = elf::kPfR | elf::kPfX;
  std::vector<std::uint8_t> bytes;     // the file bytes; p_filesz is their count
  std::optional<std::uint32_t> memsz;  // p_memsz; the file size when unset
  std::uint32_t align = 4;
  std::string section_name;            // its section's name; ".segN" when empty
};

struct ElfSymbol {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::uint8_t type = elf::kSttFunc;
  std::uint8_t bind = elf::kStbGlobal;
  // st_shndx; when unset, the section of the segment holding `value`, or
  // SHN_ABS when no segment does.
  std::optional<std::uint16_t> section;
};

// Where build() put things, for tests that break the file afterwards.
struct BuiltElf {
  std::vector<std::uint8_t> bytes;
  std::uint32_t phoff = 0;
  std::uint32_t shoff = 0;                     // 0 when stripped
  std::vector<std::uint32_t> segment_offsets;  // file offset of each segment's bytes
  std::uint16_t symtab_index = 0;              // section indices; 0 when stripped
  std::uint16_t strtab_index = 0;
  std::uint16_t shstrtab_index = 0;
  std::uint32_t symtab_offset = 0;  // file offsets of the tables' contents
  std::uint32_t strtab_offset = 0;

  // File offsets of program header `index`'s and section header `index`'s
  // field at byte `field` (e.g. 16 for p_filesz, 24 for sh_link).
  std::uint32_t phdr(std::size_t index, std::uint32_t field) const;
  std::uint32_t shdr(std::size_t index, std::uint32_t field) const;

  // Big-endian stores into `bytes`.
  void put16(std::uint32_t offset, std::uint16_t value);
  void put32(std::uint32_t offset, std::uint32_t value);
};

struct ElfBuilder {
  std::uint8_t elf_class = elf::kClass32;
  std::uint8_t data = elf::kDataMsb;  // only EI_DATA: the fields stay big-endian
  std::uint8_t ident_version = 1;
  std::uint16_t type = elf::kTypeExec;
  std::uint16_t machine = elf::kMachineMips;
  std::uint32_t version = 1;
  std::uint32_t entry = 0;
  std::uint32_t flags = elf::kMipsNoreorder;
  std::vector<ElfSegment> segments;
  std::vector<ElfSymbol> symbols;
  bool stripped = false;  // no section headers at all

  BuiltElf build() const;
};

// Shorthands for the common cases; set further fields on the result.
ElfSegment segment(std::uint32_t vaddr, std::uint32_t flags, std::vector<std::uint8_t> bytes,
                   std::optional<std::uint32_t> memsz = std::nullopt);
ElfSymbol symbol(std::string name, std::uint32_t value, std::uint32_t size = 0,
                 std::uint8_t type = elf::kSttFunc);

// Words as big-endian bytes, for segment contents.
std::vector<std::uint8_t> be_words(std::initializer_list<std::uint32_t> words);
std::vector<std::uint8_t> be_words(const std::vector<std::uint32_t>& words);

}  // namespace thrice::test
