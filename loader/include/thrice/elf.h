// A reader for ELF32 files held in memory. It reads every field in the byte
// order the file declares and trusts no offset, size or index from the file:
// each is checked against the buffer (in 64-bit arithmetic, so a huge offset
// plus a huge size cannot wrap) before a byte is read.
//
// The reader knows the ELF format, not the board: it accepts any ELF32 file
// that is well formed. What the board can run is the loader's business.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace thrice::elf {

// A structural fault in the file. The message names the fault but not the
// file; the caller adds the file's name.
struct ElfError : std::runtime_error {
  using runtime_error::runtime_error;
};

// e_ident
inline constexpr std::uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
inline constexpr std::uint8_t kClass32 = 1;
inline constexpr std::uint8_t kClass64 = 2;
inline constexpr std::uint8_t kDataLsb = 1;
inline constexpr std::uint8_t kDataMsb = 2;
inline constexpr std::uint32_t kVersionCurrent = 1;

// e_type, e_machine
inline constexpr std::uint16_t kTypeRel = 1;
inline constexpr std::uint16_t kTypeExec = 2;
inline constexpr std::uint16_t kTypeDyn = 3;
inline constexpr std::uint16_t kTypeCore = 4;
inline constexpr std::uint16_t kMachineMips = 8;

// e_flags of a MIPS file
inline constexpr std::uint32_t kMipsNoreorder = 0x00000001;
inline constexpr std::uint32_t kMipsArchMask = 0xF0000000;
inline constexpr unsigned kMipsArchShift = 28;

// p_type, p_flags
inline constexpr std::uint32_t kPtLoad = 1;
inline constexpr std::uint32_t kPtDynamic = 2;
inline constexpr std::uint32_t kPtInterp = 3;
inline constexpr std::uint32_t kPfX = 1;
inline constexpr std::uint32_t kPfW = 2;
inline constexpr std::uint32_t kPfR = 4;

// sh_type, special section indices
inline constexpr std::uint32_t kShtNull = 0;
inline constexpr std::uint32_t kShtProgbits = 1;
inline constexpr std::uint32_t kShtSymtab = 2;
inline constexpr std::uint32_t kShtStrtab = 3;
inline constexpr std::uint32_t kShtDynamic = 6;
inline constexpr std::uint32_t kShtNobits = 8;
inline constexpr std::uint16_t kShnUndef = 0;
inline constexpr std::uint16_t kShnLoReserve = 0xFF00;
inline constexpr std::uint16_t kShnAbs = 0xFFF1;

// st_info
inline constexpr std::uint8_t kSttNotype = 0;
inline constexpr std::uint8_t kSttObject = 1;
inline constexpr std::uint8_t kSttFunc = 2;
inline constexpr std::uint8_t kSttSection = 3;
inline constexpr std::uint8_t kSttFile = 4;
inline constexpr std::uint8_t kStbLocal = 0;
inline constexpr std::uint8_t kStbGlobal = 1;

// Byte offsets of the ELF32 file header's fields.
namespace header_offset {
inline constexpr std::size_t kClass = 4;         // e_ident[EI_CLASS]
inline constexpr std::size_t kData = 5;          // e_ident[EI_DATA]
inline constexpr std::size_t kIdentVersion = 6;  // e_ident[EI_VERSION]
inline constexpr std::size_t kOsAbi = 7;         // e_ident[EI_OSABI]
inline constexpr std::size_t kType = 16;
inline constexpr std::size_t kMachine = 18;
inline constexpr std::size_t kVersion = 20;
inline constexpr std::size_t kEntry = 24;
inline constexpr std::size_t kPhoff = 28;
inline constexpr std::size_t kShoff = 32;
inline constexpr std::size_t kFlags = 36;
inline constexpr std::size_t kEhsize = 40;
inline constexpr std::size_t kPhentsize = 42;
inline constexpr std::size_t kPhnum = 44;
inline constexpr std::size_t kShentsize = 46;
inline constexpr std::size_t kShnum = 48;
inline constexpr std::size_t kShstrndx = 50;
}  // namespace header_offset

// Sizes of the ELF32 structures.
inline constexpr std::size_t kHeaderSize = 52;
inline constexpr std::size_t kProgramHeaderSize = 32;
inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::size_t kSymbolSize = 16;

struct Header {
  std::uint8_t elf_class = 0;  // e_ident[EI_CLASS]
  std::uint8_t data = 0;       // e_ident[EI_DATA]
  std::uint8_t ident_version = 0;
  std::uint8_t os_abi = 0;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  std::uint32_t version = 0;
  std::uint32_t entry = 0;
  std::uint32_t phoff = 0;
  std::uint32_t shoff = 0;
  std::uint32_t flags = 0;
  std::uint16_t ehsize = 0;
  std::uint16_t phentsize = 0;
  std::uint16_t phnum = 0;
  std::uint16_t shentsize = 0;
  std::uint16_t shnum = 0;
  std::uint16_t shstrndx = 0;
};

struct ProgramHeader {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t vaddr = 0;
  std::uint32_t paddr = 0;
  std::uint32_t filesz = 0;
  std::uint32_t memsz = 0;
  std::uint32_t flags = 0;
  std::uint32_t align = 0;
};

struct SectionHeader {
  std::string name;  // from the section name table; empty when there is none
  std::uint32_t name_offset = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::uint32_t addr = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t link = 0;
  std::uint32_t info = 0;
  std::uint32_t addralign = 0;
  std::uint32_t entsize = 0;
};

struct SymbolEntry {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::uint8_t info = 0;
  std::uint8_t other = 0;
  std::uint16_t shndx = 0;

  std::uint8_t type() const { return info & 0x0F; }
  std::uint8_t bind() const { return info >> 4; }
};

// The stages of reading a file, each checking what it reads. A caller that
// wants its own checks between them (the loader does) calls them in turn.

// The ELF header. Checks the magic, that the file is ELF32 and that its byte
// order is one of the two ELF defines; nothing else.
Header read_header(std::span<const std::uint8_t> file);

// The program header table (empty when e_phnum is 0).
std::vector<ProgramHeader> read_program_headers(std::span<const std::uint8_t> file,
                                                const Header& header);

// The section header table (empty when the file has none), with the names
// resolved through e_shstrndx.
std::vector<SectionHeader> read_section_headers(std::span<const std::uint8_t> file,
                                                const Header& header);

// Every entry of the SHT_SYMTAB section after the null entry 0, with names
// from the string table that its sh_link names. Empty when there is none.
std::vector<SymbolEntry> read_symbols(std::span<const std::uint8_t> file, const Header& header,
                                      const std::vector<SectionHeader>& sections);

// The `size` bytes at `offset`, or ElfError naming `what` when they do not
// all lie in the file.
std::span<const std::uint8_t> file_range(std::span<const std::uint8_t> file, std::uint64_t offset,
                                         std::uint64_t size, const std::string& what);

// A whole file, read in one go.
struct File {
  Header header;
  std::vector<ProgramHeader> program_headers;
  std::vector<SectionHeader> sections;
  std::vector<SymbolEntry> symbols;
};
File read_file(std::span<const std::uint8_t> file);

// "relocatable", "executable", ... for an e_type.
std::string type_name(std::uint16_t type);
// "MIPS-I", "MIPS-II", ... "MIPS64R6" for the EF_MIPS_ARCH field of e_flags.
std::string mips_arch_name(std::uint32_t flags);

}  // namespace thrice::elf
