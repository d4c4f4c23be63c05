// Memory images for other tools: the image's memory from address 0 written
// as raw bytes, Verilog $readmemh text, Xilinx COE, Intel MIF or Intel HEX.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace thrice {

enum class ExportFormat { kBin, kVmem, kCoe, kMif, kIhex };

std::optional<ExportFormat> parse_export_format(std::string_view name);
std::string_view export_format_name(ExportFormat format);

// 32 for the word formats (vmem, coe, mif), 8 for bin and ihex.
unsigned default_export_width(ExportFormat format);

// Empty when `width` (bits per entry; 0 means the format's default) suits
// the format, otherwise the reason it does not. vmem, coe and mif take 8,
// 16 or 32; bin and ihex only 8.
std::string check_export_width(ExportFormat format, unsigned width);

// Writes `memory`, which starts at address 0, in `format`. Words are
// big-endian: the entry at index i holds bytes i*w .. i*w+w-1 with the first
// most significant. A size that is not a multiple of the word is padded
// with zero bytes, which the header comment states. Throws
// std::invalid_argument for a width check_export_width rejects.
void write_export(ExportFormat format, unsigned width,
                  std::span<const std::uint8_t> memory, std::ostream& out);

struct ExportOptions {
  ExportFormat format = ExportFormat::kBin;
  unsigned width = 0;               // 0: the format's default
  std::string output_name = "-";    // names the output in messages
};

// Why `options` cannot export `memory` (a width the format does not take,
// nothing to export), or empty when they can.
std::string export_problem(const ExportOptions& options,
                           std::span<const std::uint8_t> memory);

}  // namespace thrice
