// Loading an image: an ELF32 big-endian MIPS-I executable, checked against
// what the board can hold and run, turned into the segments and symbols that
// the machine, the tools and the image checker use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "thrice/machine.h"

namespace thrice {

// An image the board cannot take, or a file that cannot be read.
// what() is "FILE: what is wrong", FILE as the user named it.
struct ImageError : std::runtime_error {
  using runtime_error::runtime_error;
};

struct LoadSegment {
  std::uint32_t vaddr = 0;
  std::uint32_t memsz = 0;
  std::uint32_t flags = 0;          // PF_R, PF_W, PF_X
  std::vector<std::uint8_t> bytes;  // the file bytes (p_filesz of them)
  // Its program header's index: messages name a segment by it, the
  // loader's and the checker's alike ("segment 3").
  std::size_t header = 0;
};

struct Symbol {
  std::string name;
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::uint8_t type = 0;       // STT_*
  std::uint16_t section = 0;   // st_shndx
};

struct LoadedImage {
  std::string name;  // the file as named by the user
  std::uint32_t entry = 0;
  std::uint32_t flags = 0;  // e_flags
  std::vector<LoadSegment> segments;  // PT_LOAD in file order
  std::vector<Symbol> symbols;        // .symtab after its null entry; may be empty

  // The address of the first defined symbol of that name.
  std::optional<std::uint32_t> symbol(std::string_view name) const;

  // The named function, object or label that `addr` falls in, for labels in
  // disassembly: among the defined, named symbols other than section and
  // file symbols, those with value <= addr < value + size (a symbol of size
  // 0 covers its own address only), the one that starts last; on a tie a
  // function or object wins over an untyped label. nullptr when none.
  const Symbol* symbol_at(std::uint32_t addr) const;

  // The memory the segments describe: `size` bytes from address 0, zero
  // where no segment puts bytes (a segment's memsz beyond its file bytes is
  // zero). Segment bytes at or above `size` are left out.
  std::vector<std::uint8_t> memory(std::uint32_t size) const;

  // One past the highest segment byte (vaddr + memsz); 0 when no segment
  // has any.
  std::uint32_t end() const;
};

// Reads and checks an image held in memory; `name` is used in messages.
// Throws ImageError.
LoadedImage load_image(std::span<const std::uint8_t> file, const std::string& name);

// Reads the file, then load_image. I/O faults are ImageErrors too
// ("x.elf: cannot open: No such file or directory").
LoadedImage load_image_file(const std::string& path);

// An image read for inspection: the faults that would stop the board from
// running it (byte order, type, machine, architecture level, segments
// outside RAM or over a port, overlaps, dynamic parts) are collected
// instead of thrown, so that a checker can report every rule the file
// breaks. A file that cannot be read as ELF32 at all still throws.
struct InspectedImage {
  LoadedImage image;
  std::vector<std::string> board_faults;
};
InspectedImage inspect_image(std::span<const std::uint8_t> file, const std::string& name);
InspectedImage inspect_image_file(const std::string& path);

// Places an image's segments in the machine's memory, zeroing the part of
// each segment that the file does not hold, and resets the machine.
void load_into(Machine& machine, const LoadedImage& image);

}  // namespace thrice
