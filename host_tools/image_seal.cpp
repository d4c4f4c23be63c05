// Post-link step of the image build: copies a linked image and sets its ELF
// header flags to exactly 0x00000001 (noreorder, MIPS-I). The assembler
// always adds the o32 ABI flag, which the image does not claim.
//
//   thrice_image_seal INPUT OUTPUT
//
// Exit status: 0 sealed, 1 output not written, 2 bad usage or bad input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "thrice/bytes.h"
#include "thrice/elf.h"

namespace thrice {
namespace {

constexpr const char* kProgram = "thrice_image_seal";

// Noreorder, MIPS-I, and no ABI flag.
constexpr std::uint32_t kSealedFlags = elf::kMipsNoreorder;

int fail(const std::string& file, const std::string& what, int status) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), what.c_str());
  return status;
}

// Returns what is wrong with the header, or an empty string.
std::string header_fault(const std::vector<std::uint8_t>& b) {
  if (b.size() < elf::kHeaderSize) return "too short for an ELF32 header";
  if (!std::equal(std::begin(elf::kMagic), std::end(elf::kMagic), b.begin()))
    return "not an ELF file";
  if (b[elf::header_offset::kClass] != elf::kClass32) return "not ELF32";
  if (b[elf::header_offset::kData] != elf::kDataMsb) return "not big-endian";
  if (load_be16(&b[elf::header_offset::kType]) != elf::kTypeExec) return "not an executable";
  if (load_be16(&b[elf::header_offset::kMachine]) != elf::kMachineMips) return "not a MIPS image";
  // Sealing must not turn code for a later MIPS level into a MIPS-I image:
  // MIPS-I is architecture level 0.
  if ((load_be32(&b[elf::header_offset::kFlags]) & elf::kMipsArchMask) != 0)
    return "not built for MIPS-I";
  return {};
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", kProgram);
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail(input, "cannot open", 2);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(input, "read error", 2);

  if (const std::string fault = header_fault(bytes); !fault.empty())
    return fail(input, fault, 2);
  store_be32(&bytes[elf::header_offset::kFlags], kSealedFlags);

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail(output, "cannot write", 1);
  return 0;
}

}  // namespace
}  // namespace thrice

int main(int argc, char** argv) { return thrice::run(argc, argv); }
