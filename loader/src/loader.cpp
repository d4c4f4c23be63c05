/*
 * Turns the bytes of an ELF file into a LoadedImage, answers address and symbol queries on it, and
 * copies it into a Machine. Loading to run and inspecting share one path, load(), and differ in
 * the Faults object passed down: it either throws at the first broken board rule or collects the
 * messages and lets loading go on. An ElfError that escapes that path leaves as an ImageError
 * prefixed with the image's name. Segments keep only their file bytes, so whatever lays them out
 * in memory must add the zero tail up to memsz.
 */
#include "thrice/loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "thrice/board.h"
#include "thrice/bus.h"
#include "thrice/elf.h"
#include "thrice/hex.h"

namespace thrice {


namespace {

// Larger than any image the 64 KiB board can hold, even with full debug
// information, and small enough that reading a device file by mistake ends.
constexpr std::size_t kMaxFileSize = 64u << 20;

const char* port_name(Port port) {
  switch (port) {
    case Port::Message: return "the message port";
    case Port::Console: return "the console port";
  }
  return "a port";
}

// Where the board's rules send a fault: thrown at once when loading to run,
// collected when inspecting an image for the checker.
class Faults {
 public:
  explicit Faults(std::vector<std::string>* collected) : collected_(collected) {}
  void add(std::string what) {
    // In this mode add() does not return, so the first rule broken is the one reported.
    if (collected_ == nullptr) throw elf::ElfError(what);
    collected_->push_back(std::move(what));
  }
  bool collecting() const { return collected_ != nullptr; }

 private:
  std::vector<std::string>* collected_;
};

// The end is summed in 64 bits: 0xfffffff0 plus 0x20 prints as 0x100000010 instead of wrapping to
// 0x00000010.
std::string segment_range(std::size_t index, const elf::ProgramHeader& ph) {
  return "segment " + std::to_string(index) + " at " + hex(ph.vaddr) + ".." +
         hex(std::uint64_t{ph.vaddr} + ph.memsz);
}

void check_identity(const elf::Header& header, Faults& faults) {
  if (header.data != elf::kDataMsb) {
    faults.add("little-endian, but the board is big-endian");
  }
  if (header.ident_version != elf::kVersionCurrent || header.version != elf::kVersionCurrent) {
    // When both version fields are wrong, the one from the identification bytes is reported.
    std::uint32_t version =
        header.ident_version != elf::kVersionCurrent ? header.ident_version : header.version;
    faults.add("unsupported ELF version " + std::to_string(version));
  }
  if (header.type != elf::kTypeExec) {
    faults.add("not an executable (" + elf::type_name(header.type) + ")");
  }
  if (header.machine != elf::kMachineMips) {
    faults.add("not a MIPS file (machine " + std::to_string(header.machine) + ")");
  }
  if ((header.flags & elf::kMipsArchMask) != 0) {
    faults.add(elf::mips_arch_name(header.flags) + " code, but the board runs MIPS-I only");
  }
  // The checker has a rule of its own for the entry point.
  if (header.entry != board::kResetVector && !faults.collecting()) {
    // Reached only when not collecting, so this call throws.
    faults.add("entry point is " + hex(header.entry) + ", but the board starts at " + hex(board::kResetVector));
  }
}

// Checks every PT_LOAD against the file and the memory map; returns their
// indices in file order.
std::vector<std::size_t> check_segments(std::span<const std::uint8_t> file,
                                        const std::vector<elf::ProgramHeader>& phdrs, Faults& faults) {
  std::vector<std::size_t> loads;
  for (std::size_t i = 0; i < phdrs.size(); ++i) {
    const elf::ProgramHeader& ph = phdrs[i];
    // Tested before the PT_LOAD filter below, which would skip these types.
    if (ph.type == elf::kPtDynamic || ph.type == elf::kPtInterp) {
      faults.add(std::string("dynamically linked (segment ") + std::to_string(i) +
                 (ph.type == elf::kPtDynamic ? " is PT_DYNAMIC)" : " is PT_INTERP)"));
    }
    if (ph.type != elf::kPtLoad) continue;
    std::string segment = "segment " + std::to_string(i);
    if (ph.filesz > ph.memsz) {
      // Thrown even when collecting: load_into() resizes the file bytes to memsz, which would cut
      // them short if filesz were larger.
      throw elf::ElfError(segment + " file size " + hex_short(ph.filesz) +
                          " exceeds its memory size " + hex_short(ph.memsz));
    }
    // The result is dropped here; load() asks for the same range again when it copies the bytes.
    elf::file_range(file, ph.offset, ph.filesz, segment + " data");
    // Recorded before the empty test, so an empty PT_LOAD still counts as loadable and appears in
    // the image.
    loads.push_back(i);
    // An empty segment puts nothing anywhere, so no address rule applies.
    if (ph.memsz == 0) continue;
    std::uint64_t begin = ph.vaddr;
    // With begin widened to 64 bits the sum cannot wrap. In 32 bits, 0xfffffff0 plus 0x20 would
    // give 0x10 and pass the RAM test.
    std::uint64_t end = begin + ph.memsz;
    if (begin < board::kRamBase || end > board::kRamEnd) {
      faults.add(segment_range(i, ph) + " lies outside RAM (" + hex(board::kRamBase) + ".." +
                 hex(board::kRamEnd) + ")");
    }
    // The message port at 0xff0 lies inside RAM, so the range test cannot catch it. A segment at
    // 0xf00 of size 0xf0 ends just short of it and passes; one byte more is a fault.
    for (const Device& device : Bus::kDevices) {
      if (device.address >= begin && device.address < end) {
        faults.add(segment_range(i, ph) + " covers " + port_name(device.port) + " at " + hex(device.address));
      }
    }
  }
  if (loads.empty()) faults.add("no loadable segment");

  // Sorted by address, two segments overlap exactly when one starts before
  // its predecessor ends.
  std::vector<std::size_t> by_address;
  // Empty segments are left out, since one whose address falls inside another segment would
  // otherwise be reported as an overlap.
  std::copy_if(loads.begin(), loads.end(), std::back_inserter(by_address),
               [&](std::size_t i) { return phdrs[i].memsz != 0; });
  // Equal addresses fall back to file order, because std::sort does not keep the order of equal
  // elements.
  std::sort(by_address.begin(), by_address.end(), [&](std::size_t a, std::size_t b) {
    return phdrs[a].vaddr != phdrs[b].vaddr ? phdrs[a].vaddr < phdrs[b].vaddr : a < b;
  });
  for (std::size_t k = 1; k < by_address.size(); ++k) {
    const elf::ProgramHeader& prev = phdrs[by_address[k - 1]];
    const elf::ProgramHeader& next = phdrs[by_address[k]];
    if (next.vaddr < std::uint64_t{prev.vaddr} + prev.memsz) {
      // The message names the segment later in the file first, whichever has the lower address.
      std::size_t first = std::min(by_address[k - 1], by_address[k]);
      std::size_t second = std::max(by_address[k - 1], by_address[k]);
      faults.add(segment_range(second, phdrs[second]) + " overlaps " + segment_range(first, phdrs[first]));
    }
  }
  return loads;
}

// When collecting, the image is filled in despite any faults, so users of an inspected image
// cannot assume that its segments fit in RAM or stay apart.
LoadedImage load(std::span<const std::uint8_t> file, const std::string& name, Faults& faults) {
  elf::Header header = elf::read_header(file);
  check_identity(header, faults);
  std::vector<elf::ProgramHeader> phdrs = elf::read_program_headers(file, header);
  std::vector<std::size_t> loads = check_segments(file, phdrs, faults);
  std::vector<elf::SectionHeader> sections = elf::read_section_headers(file, header);
  // A dynamic section means the file expects a dynamic linker, even when no
  // PT_DYNAMIC segment points at it.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].type == elf::kShtDynamic) {
      faults.add("dynamically linked (section " + std::to_string(i) + " is SHT_DYNAMIC)");
    }
  }
  std::vector<elf::SymbolEntry> symbols = elf::read_symbols(file, header, sections);

  LoadedImage image;
  image.name = name;
  image.entry = header.entry;
  image.flags = header.flags;
  for (std::size_t i : loads) {
    const elf::ProgramHeader& ph = phdrs[i];
    auto bytes = elf::file_range(file, ph.offset, ph.filesz, "segment data");
    // Copies the bytes, as the caller's file buffer may be gone before the image is. The index i
    // is the program header's, counting headers that are not PT_LOAD.
    image.segments.push_back({ph.vaddr, ph.memsz, ph.flags, {bytes.begin(), bytes.end()}, i});
  }
  for (elf::SymbolEntry& sym : symbols) {
    image.symbols.push_back({std::move(sym.name), sym.value, sym.size, sym.type(), sym.shndx});
  }
  return image;
}

bool covers(const Symbol& sym, std::uint32_t addr) {
  if (sym.size == 0) return sym.value == addr;
  // Subtracting avoids the overflow of value + size: a symbol at 0xfffffff0 of size 0x20 still
  // covers 0xfffffff8.
  return sym.value <= addr && addr - sym.value < sym.size;
}

bool is_label(const Symbol& sym) {
  return !sym.name.empty() && sym.section != elf::kShnUndef && sym.type != elf::kSttSection &&
         sym.type != elf::kSttFile;
}

bool is_typed(const Symbol& sym) {
  return sym.type == elf::kSttFunc || sym.type == elf::kSttObject;
}

}  // namespace

std::optional<std::uint32_t> LoadedImage::symbol(std::string_view wanted) const {
  for (const Symbol& sym : symbols) {
    // Undefined entries are passed over, so a later definition of the same name is still found.
    if (sym.name == wanted && sym.section != elf::kShnUndef) return sym.value;
  }
  return std::nullopt;
}

// The covering label with the highest start wins: with one at 0x100 of size 0x80 and another at
// 0x120 of size 0x10, address 0x124 gives the second. At equal starts a function or object beats
// an untyped label, and otherwise the earlier entry stays. The pointer refers into symbols; null
// means no label covers the address.
const Symbol* LoadedImage::symbol_at(std::uint32_t addr) const {
  const Symbol* best = nullptr;
  for (const Symbol& sym : symbols) {
    if (!is_label(sym) || !covers(sym, addr)) continue;
    if (best == nullptr || sym.value > best->value ||
        (sym.value == best->value && is_typed(sym) && !is_typed(*best))) {
      best = &sym;
    }
  }
  return best;
}

std::vector<std::uint8_t> LoadedImage::memory(std::uint32_t size) const {
  std::vector<std::uint8_t> result(size, 0);
  for (const LoadSegment& seg : segments) {
    // Keeps the subtraction below from wrapping. With size 0x1000, a segment at 0xff0 holding 0x20
    // bytes contributes its first 0x10.
    if (seg.vaddr >= size) continue;
    std::size_t count = std::min<std::size_t>(seg.bytes.size(), size - seg.vaddr);
    std::copy_n(seg.bytes.begin(), count, result.begin() + seg.vaddr);
  }
  return result;
}

// One past the highest byte used, or 0 when every segment is empty; capped at 0xffffffff to fit
// the return type.
std::uint32_t LoadedImage::end() const {
  std::uint64_t highest = 0;
  for (const LoadSegment& seg : segments) {
    if (seg.memsz == 0) continue;
    highest = std::max(highest, std::uint64_t{seg.vaddr} + seg.memsz);
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(highest, 0xFFFFFFFF));
}

namespace {
// The whole file, refusing one too large to be an image of this board.
std::vector<std::uint8_t> read_bytes(const std::string& path);
}  // namespace

LoadedImage load_image(std::span<const std::uint8_t> file, const std::string& name) {
  try {
    Faults faults(nullptr);
    return load(file, name, faults);
  } catch (const elf::ElfError& e) {
    throw ImageError(name + ": " + e.what());
  }
}

InspectedImage inspect_image(std::span<const std::uint8_t> file, const std::string& name) {
  try {
    InspectedImage inspected;
    // Points into the local result, which outlives every use of faults.
    Faults faults(&inspected.board_faults);
    inspected.image = load(file, name, faults);
    return inspected;
  } catch (const elf::ElfError& e) {
    throw ImageError(name + ": " + e.what());
  }
}

// The temporary buffer lives until the full expression ends, so the span stays valid throughout
// the call.
InspectedImage inspect_image_file(const std::string& path) { return inspect_image(read_bytes(path), path); }

LoadedImage load_image_file(const std::string& path) { return load_image(read_bytes(path), path); }

namespace {

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  auto fail = [&](const char* what, int error) {
    return ImageError(path + ": " + what + ": " + std::strerror(error));
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
  if (!stream) throw fail("cannot open", errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, stream.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Checked after each chunk, so an endless device file is given up at most 64 KiB past the
    // limit.
    if (bytes.size() > kMaxFileSize) {
      throw ImageError(path + ": file too large (over " + std::to_string(kMaxFileSize >> 20) +
                       " MiB) for an image of this board");
    }
    // A short read means end of file or an error; ferror() below tells them apart.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(stream.get())) throw fail("cannot read", errno);
  return bytes;
}

}  // namespace

void load_into(Machine& machine, const LoadedImage& image) {
  for (const LoadSegment& segment : image.segments) {
    std::vector<std::uint8_t> bytes = segment.bytes;
    // Zeroes the tail explicitly: 0x100 file bytes with a memsz of 0x180 write 0x80 zeros over
    // whatever the machine's memory held there.
    bytes.resize(segment.memsz, 0);
    machine.write_memory(segment.vaddr, bytes);
  }
  machine.reset();
}

}  // namespace thrice
