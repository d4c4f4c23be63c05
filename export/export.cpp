#include "thrice/export.h"

#include <stdexcept>

#include "thrice/hex.h"

namespace thrice {
namespace {

// Intel HEX data records carry this many bytes.
constexpr std::size_t kIhexRecordBytes = 16;

enum class IhexRecord : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedLinearAddress = 0x04,
};

// How the memory divides into entries of `width` bits.
struct Entries {
  unsigned width;
  std::size_t bytes_per_entry;
  std::size_t count;
  std::size_t padding;  // zero bytes added to fill the last entry
};

Entries entries_of(unsigned width, std::size_t size) {
  const std::size_t bytes = width / 8;
  const std::size_t count = (size + bytes - 1) / bytes;
  return {width, bytes, count, count * bytes - size};
}

// Entry i, big-endian: its first byte is the most significant.
std::uint32_t entry(std::span<const std::uint8_t> memory, const Entries& e,
                    std::size_t i) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < e.bytes_per_entry; ++k) {
    const std::size_t at = i * e.bytes_per_entry + k;
    value = (value << 8) | (at < memory.size() ? memory[at] : 0u);
  }
  return value;
}

// The header comment every text format starts with, each line opened by
// `marker`.
std::string header(std::string_view marker, std::size_t size,
                   const Entries& e) {
  const std::string m = std::string(marker) + " ";
  std::string out = m + "thrice memory image: " + std::to_string(size) +
                    " bytes from address 0x00000000\n";
  out += m + std::to_string(e.count) + " entries of " +
         std::to_string(e.width) + " bits";
  if (e.width == 8) {
    out += ", one byte each in address order\n";
  } else {
    out += ", big-endian: the first byte of an entry is its most "
           "significant\n";
  }
  if (e.padding > 0) {
    out += m + std::to_string(e.padding) +
           " zero bytes pad the last entry to full width\n";
  }
  return out;
}

std::string vmem(std::span<const std::uint8_t> memory, const Entries& e) {
  std::string out = header("//", memory.size(), e);
  out += "// @ lines give entry indexes, not byte addresses\n";
  out += "@00000000\n";
  for (std::size_t i = 0; i < e.count; ++i) {
    append_hex(out, entry(memory, e, i), e.width / 4);
    out += '\n';
  }
  return out;
}

std::string coe(std::span<const std::uint8_t> memory, const Entries& e) {
  std::string out = header(";", memory.size(), e);
  out += "memory_initialization_radix=16;\n";
  out += "memory_initialization_vector=\n";
  for (std::size_t i = 0; i < e.count; ++i) {
    append_hex(out, entry(memory, e, i), e.width / 4);
    out += i + 1 < e.count ? ",\n" : ";\n";
  }
  return out;
}

std::string mif(std::span<const std::uint8_t> memory, const Entries& e) {
  std::string out = header("--", memory.size(), e);
  out += "-- addresses are entry indexes\n";
  out += "WIDTH=" + std::to_string(e.width) + ";\n";
  out += "DEPTH=" + std::to_string(e.count) + ";\n\n";
  out += "ADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
  const unsigned address_digits = hex_digit_count(e.count - 1);
  for (std::size_t i = 0; i < e.count; ++i) {
    out += "  ";
    append_hex(out, static_cast<std::uint32_t>(i), address_digits);
    out += " : ";
    append_hex(out, entry(memory, e, i), e.width / 4);
    out += ";\n";
  }
  out += "END;\n";
  return out;
}

void ihex_record(std::string& out, IhexRecord type, std::uint16_t address,
                 std::span<const std::uint8_t> data) {
  const auto type_byte = static_cast<std::uint8_t>(type);
  unsigned sum = data.size() + (address >> 8) + (address & 0xFF) + type_byte;
  out += ':';
  append_hex(out, static_cast<std::uint32_t>(data.size()), 2, true);
  append_hex(out, address, 4, true);
  append_hex(out, type_byte, 2, true);
  for (std::uint8_t byte : data) {
    append_hex(out, byte, 2, true);
    sum += byte;
  }
  // The checksum makes all bytes of the record sum to 0 modulo 256.
  append_hex(out, (0x100 - (sum & 0xFF)) & 0xFF, 2, true);
  out += '\n';
}

std::string ihex(std::span<const std::uint8_t> memory) {
  std::string out;
  std::uint32_t upper = 0;  // address bits 31..16 in force, 0 at the start
  for (std::size_t at = 0; at < memory.size(); at += kIhexRecordBytes) {
    const auto address = static_cast<std::uint32_t>(at);
    // Records hold 16-bit addresses; a type 04 record sets the upper half
    // whenever it changes. Records start 16-aligned, so none crosses a
    // 64 KiB boundary.
    if ((address >> 16) != upper) {
      upper = address >> 16;
      const std::uint8_t base[] = {static_cast<std::uint8_t>(upper >> 8),
                                   static_cast<std::uint8_t>(upper & 0xFF)};
      ihex_record(out, IhexRecord::kExtendedLinearAddress, 0, base);
    }
    const std::size_t n = std::min(kIhexRecordBytes, memory.size() - at);
    ihex_record(out, IhexRecord::kData,
                static_cast<std::uint16_t>(address & 0xFFFF),
                memory.subspan(at, n));
  }
  ihex_record(out, IhexRecord::kEndOfFile, 0, {});
  return out;
}

}  // namespace

std::optional<ExportFormat> parse_export_format(std::string_view name) {
  for (ExportFormat f : {ExportFormat::kBin, ExportFormat::kVmem,
                         ExportFormat::kCoe, ExportFormat::kMif,
                         ExportFormat::kIhex}) {
    if (export_format_name(f) == name) return f;
  }
  return std::nullopt;
}

std::string_view export_format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::kBin: return "bin";
    case ExportFormat::kVmem: return "vmem";
    case ExportFormat::kCoe: return "coe";
    case ExportFormat::kMif: return "mif";
    case ExportFormat::kIhex: return "ihex";
  }
  return "?";
}

unsigned default_export_width(ExportFormat format) {
  switch (format) {
    case ExportFormat::kBin:
    case ExportFormat::kIhex:
      return 8;
    case ExportFormat::kVmem:
    case ExportFormat::kCoe:
    case ExportFormat::kMif:
      return 32;
  }
  return 8;
}

std::string check_export_width(ExportFormat format, unsigned width) {
  if (width == 0) return {};
  const std::string name(export_format_name(format));
  if (format == ExportFormat::kBin || format == ExportFormat::kIhex) {
    if (width == 8) return {};
    return name + " writes bytes, so --width can only be 8, not " +
           std::to_string(width);
  }
  if (width == 8 || width == 16 || width == 32) return {};
  return name + " takes --width 8, 16 or 32, not " + std::to_string(width);
}

void write_export(ExportFormat format, unsigned width,
                  std::span<const std::uint8_t> memory, std::ostream& out) {
  if (const std::string why = check_export_width(format, width); !why.empty()) {
    throw std::invalid_argument(why);
  }
  if (width == 0) width = default_export_width(format);
  const Entries e = entries_of(width, memory.size());
  std::string text;
  switch (format) {
    case ExportFormat::kBin:
      out.write(reinterpret_cast<const char*>(memory.data()),
                static_cast<std::streamsize>(memory.size()));
      return;
    case ExportFormat::kVmem: text = vmem(memory, e); break;
    case ExportFormat::kCoe: text = coe(memory, e); break;
    case ExportFormat::kMif: text = mif(memory, e); break;
    case ExportFormat::kIhex: text = ihex(memory); break;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string export_problem(const ExportOptions& options,
                           std::span<const std::uint8_t> memory) {
  if (std::string why = check_export_width(options.format, options.width);
      !why.empty()) {
    return why;
  }
  if (memory.empty()) return "nothing to export: the memory size is 0";
  return {};
}

}  // namespace thrice
