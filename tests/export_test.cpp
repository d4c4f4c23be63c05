// Memory export: each format is read back by a small reader here and must
// give the memory again (zero padding included); Intel HEX is also read back
// by the cross objcopy.
#include "thrice/export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream_tools.h"
#include "support/files.h"
#include "support/memory_images.h"
#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fills the buffer from a fixed seed, so a given size yields the same bytes on each run and a
// failure can be reproduced. A shorter sample is also a prefix of a longer one.
Bytes sample_memory(std::size_t size) {
  Bytes memory(size);
  std::uint32_t x = 0x12345678;
  for (auto& b : memory) {
    // The generator relies on unsigned arithmetic wrapping modulo 2^32. The byte comes from the
    // top bits because the low bits of such a generator repeat after very few steps.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return memory;
}

// Runs write_export into a string. An exception for a bad width passes straight through to the
// caller, which WidthsEachFormatTakes depends on.
std::string exported(ExportFormat format, unsigned width, const Bytes& memory) {
  std::ostringstream out;
  write_export(format, width, memory, out);
  return out.str();
}

using test::read_coe;
using test::read_ihex;
using test::read_mif;
using test::read_vmem;

// Gives the memory a word format should read back as: the size rounded up to whole entries, with
// zeros added. For 1003 bytes at width 32, (1003 + 3) / 4 * 4 = 1004, so one zero is added. The
// width must be at least 8, or the division is by zero.
Bytes padded(Bytes memory, unsigned width) {
  const std::size_t bytes = width / 8;
  memory.resize((memory.size() + bytes - 1) / bytes * bytes, 0);
  return memory;
}

// --- Tests -----------------------------------------------------------------

TEST(Export, WordFormatsReadBackAtEachWidth) {
  struct Format {
    ExportFormat format;
    Bytes (*read)(const std::string&, unsigned);
  };
  const Format kFormats[] = {{ExportFormat::kVmem, read_vmem},
                             {ExportFormat::kCoe, read_coe},
                             {ExportFormat::kMif, read_mif}};
  // Sizes 1 to 3 leave a partial entry at some widths, 4 and 1000 fill entries exactly at all
  // three, and 1003 ends a longer image on a partial one.
  for (std::size_t size : {1u, 2u, 3u, 4u, 1000u, 1003u}) {
    const Bytes memory = sample_memory(size);
    for (const Format& f : kFormats) {
      for (unsigned width : {8u, 16u, 32u}) {
        SCOPED_TRACE(testing::Message()
                     << export_format_name(f.format) << " width " << width
                     << " size " << size);
        const std::string text = exported(f.format, width, memory);
        ASSERT_TRUE(text.ends_with('\n'));
        EXPECT_EQ(f.read(text, width), padded(memory, width));
        const std::size_t pad = padded(memory, width).size() - size;
        // The padding note must appear exactly when padding was added, so a reader of the file can
        // tell filler from data.
        EXPECT_EQ(text.find("zero bytes pad") != std::string::npos, pad > 0);
        if (pad > 0) {
          EXPECT_NE(text.find(std::to_string(pad) + " zero bytes pad"),
                    std::string::npos);
        }
      }
    }
  }
}

TEST(Export, DefaultWidthIsTheWord) {
  const Bytes memory = sample_memory(64);
  for (ExportFormat f :
       {ExportFormat::kVmem, ExportFormat::kCoe, ExportFormat::kMif}) {
    EXPECT_EQ(default_export_width(f), 32u);
    // Width 0 asks for the format's default, so both calls must give identical text.
    EXPECT_EQ(exported(f, 0, memory), exported(f, 32, memory));
  }
  EXPECT_EQ(default_export_width(ExportFormat::kBin), 8u);
  EXPECT_EQ(default_export_width(ExportFormat::kIhex), 8u);
}

TEST(Export, SmallImagesInFull) {
  // Six bytes make one and a half 32-bit entries, which brings out the padding note, but exactly
  // three 16-bit entries, which must not have it.
  const Bytes memory = {0x3c, 0x1d, 0x00, 0x01, 0x27, 0xbd};
  EXPECT_EQ(exported(ExportFormat::kVmem, 32, memory),
            "// thrice memory image: 6 bytes from address 0x00000000\n"
            "// 2 entries of 32 bits, big-endian: the first byte of an entry "
            "is its most significant\n"
            "// 2 zero bytes pad the last entry to full width\n"
            "// @ lines give entry indexes, not byte addresses\n"
            "@00000000\n"
            "3c1d0001\n"
            "27bd0000\n");
  EXPECT_EQ(exported(ExportFormat::kCoe, 16, memory),
            "; thrice memory image: 6 bytes from address 0x00000000\n"
            "; 3 entries of 16 bits, big-endian: the first byte of an entry "
            "is its most significant\n"
            "memory_initialization_radix=16;\n"
            "memory_initialization_vector=\n"
            "3c1d,\n"
            "0001,\n"
            "27bd;\n");
  EXPECT_EQ(exported(ExportFormat::kMif, 8, Bytes{0xab, 0x01}),
            "-- thrice memory image: 2 bytes from address 0x00000000\n"
            "-- 2 entries of 8 bits, one byte each in address order\n"
            "-- addresses are entry indexes\n"
            "WIDTH=8;\n"
            "DEPTH=2;\n"
            "\n"
            "ADDRESS_RADIX=HEX;\n"
            "DATA_RADIX=HEX;\n"
            "\n"
            "CONTENT BEGIN\n"
            "  0 : ab;\n"
            "  1 : 01;\n"
            "END;\n");
  // Seventeen bytes force a second data record, since the first holds 16. Its checksum is the
  // two's complement of the byte sum: 01 + 00 + 10 + 00 + 10 = 21 in hex, giving DF.
  Bytes counting(17);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = i;
  EXPECT_EQ(exported(ExportFormat::kIhex, 8, counting),
            ":10000000000102030405060708090A0B0C0D0E0F78\n"
            ":0100100010DF\n"
            ":00000001FF\n");
  EXPECT_EQ(exported(ExportFormat::kBin, 0, memory),
            std::string(memory.begin(), memory.end()));
}

TEST(Export, IntelHexReadsBackAcross64KiB) {
  // A data record carries a 16-bit address, so 65536 bytes are the most that fit without an
  // extended address record (type 04). 70001 bytes need one.
  for (std::size_t size : {1u, 16u, 4095u, 65536u, 70001u}) {
    const Bytes memory = sample_memory(size);
    const std::string text = exported(ExportFormat::kIhex, 8, memory);
    EXPECT_EQ(read_ihex(text), memory) << size;
    EXPECT_EQ(text.find(":02000004") != std::string::npos, size > 65536)
        << size;
  }
}

TEST(Export, IntelHexReadByObjcopy) {
  const std::string objcopy = test::mips_objcopy();
  if (objcopy.empty()) GTEST_SKIP() << "mips-linux-gnu-objcopy not found";
  const Bytes memory = sample_memory(70001);
  const std::string dir = testing::TempDir();
  const std::string hex_path = dir + "/thrice_export_test.hex";
  const std::string bin_path = dir + "/thrice_export_test.bin";
  {
    // The inner scope closes the stream, so the whole file is on disk before objcopy opens it.
    std::ofstream out(hex_path, std::ios::binary);
    write_export(ExportFormat::kIhex, 8, memory, out);
  }
  const std::vector<std::string> argv = {objcopy, "-I", "ihex", "-O", "binary", hex_path, bin_path};
  const test::ProcessResult result = test::run_process(argv);
  ASSERT_TRUE(result.exited(0)) << test::describe(argv, result);
  EXPECT_EQ(test::read_file_bytes(bin_path), memory);
  std::remove(hex_path.c_str());
  std::remove(bin_path.c_str());
}

TEST(Export, WidthsEachFormatTakes) {
  struct Case {
    ExportFormat format;
    unsigned width;
    bool ok;
  };
  const Case kCases[] = {
      {ExportFormat::kBin, 0, true},    {ExportFormat::kBin, 8, true},
      {ExportFormat::kBin, 16, false},  {ExportFormat::kBin, 32, false},
      {ExportFormat::kIhex, 8, true},   {ExportFormat::kIhex, 32, false},
      {ExportFormat::kVmem, 8, true},   {ExportFormat::kVmem, 16, true},
      {ExportFormat::kVmem, 32, true},  {ExportFormat::kVmem, 64, false},
      {ExportFormat::kCoe, 12, false},  {ExportFormat::kMif, 1, false},
  };
  for (const Case& c : kCases) {
    // An empty string means the width is accepted; otherwise it holds the reason.
    const std::string why = check_export_width(c.format, c.width);
    EXPECT_EQ(why.empty(), c.ok) << export_format_name(c.format) << " "
                                 << c.width << ": " << why;
    if (!c.ok) {
      // write_export must refuse a bad width itself, even when the caller skipped the check. Eight
      // bytes fill whole entries at 16, 32 and 64 bits, so there the width alone can be the cause.
      EXPECT_THROW(exported(c.format, c.width, sample_memory(8)),
                   std::invalid_argument);
    }
  }
  EXPECT_EQ(check_export_width(ExportFormat::kBin, 32),
            "bin writes bytes, so --width can only be 8, not 32");
}

TEST(Export, FormatNamesRoundTrip) {
  for (ExportFormat f : {ExportFormat::kBin, ExportFormat::kVmem,
                         ExportFormat::kCoe, ExportFormat::kMif,
                         ExportFormat::kIhex}) {
    EXPECT_EQ(parse_export_format(export_format_name(f)), f);
  }
  EXPECT_EQ(parse_export_format("hex"), std::nullopt);
}

TEST(ExportCommand, ChecksItsOptions) {
  std::ostringstream out, err;
  ExportOptions options;
  options.format = ExportFormat::kIhex;
  options.width = 16;
  // Status 2 marks unusable options, and nothing may reach the output in that case.
  EXPECT_EQ(export_command(options, sample_memory(8), out, err), 2);
  EXPECT_EQ(err.str(),
            "thrice: export: ihex writes bytes, so --width can only be 8, not "
            "16\n");
  EXPECT_EQ(out.str(), "");

  // The stream accumulates text, so the first message is cleared before the next comparison.
  err.str("");
  // Back to the default width, which ihex accepts, leaving the empty memory as the only thing to
  // complain about.
  options.width = 0;
  EXPECT_EQ(export_command(options, {}, out, err), 2);
  EXPECT_EQ(err.str(),
            "thrice: export: nothing to export: the memory size is 0\n");
}

TEST(ExportCommand, WritesTheFileOrReportsTheFailure) {
  const Bytes memory = sample_memory(40);
  ExportOptions options;
  options.format = ExportFormat::kVmem;
  // The bytes go to the stream passed in; the name shows up in the failure message below.
  options.output_name = "mem.vmem";
  std::ostringstream out, err;
  EXPECT_EQ(export_command(options, memory, out, err), 0);
  EXPECT_EQ(out.str(), exported(ExportFormat::kVmem, 32, memory));
  EXPECT_EQ(err.str(), "");

  std::ostringstream broken;
  // With badbit set, each write to the stream fails. The command must notice and return 1,
  // distinct from the 2 for bad options.
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(export_command(options, memory, broken, err), 1);
  EXPECT_EQ(err.str(), "thrice: mem.vmem: write failed\n");
}

}  // namespace
}  // namespace thrice
