/*
 * Turns MIPS source text into bytes by running the cross assembler, linker and objcopy in turn,
 * each step reading the file the one before it wrote. Those files live in a temporary directory
 * that goes away when the assembly returns or throws. The other helpers build on that path: one
 * puts the bytes into a Machine, another regroups them as words. Tool failures surface as
 * AsmError, while a bad address in the word helpers is a test failure.
 */
#include "support/asm.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"
#include "thrice/bytes.h"
#include "thrice/hex.h"

namespace thrice::test {

namespace {

namespace fs = std::filesystem;

// A private directory for one assembly, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "thrice-asm-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw AsmError(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps removal from throwing, since this destructor also runs while
    // an AsmError unwinds.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs a tool; throws with its output when it cannot start or exits non-zero.
void run_tool(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv);
  if (!result.exited(0)) throw AsmError(argv[0] + " failed:\n" + result.err + result.out);
}

}  // namespace

bool have_mips_tools() { return !mips_as().empty() && !mips_ld().empty() && !mips_objcopy().empty(); }

std::vector<std::uint8_t> assemble(std::string_view source, std::uint32_t address) {
  if (!have_mips_tools()) throw AsmError("the MIPS cross binutils were not found");
  TempDir dir;
  const fs::path src = dir / "prog.s", obj = dir / "prog.o", elf = dir / "prog.elf", bin = dir / "prog.bin";
  {
    // The enclosing block closes the stream, so the text is flushed before the assembler opens the
    // file.
    std::ofstream out(src);
    // A section of its own: .text would be aligned to 16 bytes, moving code
    // meant for another address. __start keeps the linker from warning
    // about a missing entry.
    out << ".set noreorder\n.set noat\n.section .snippet, \"ax\", @progbits\n.align 2\n"
           ".globl __start\n__start:\n"
        << source << "\n";
    if (!out) throw AsmError("cannot write " + src.string());
  }
  // Without --no-pad-sections the assembler may fill the section's end up to its alignment, and
  // the byte count would no longer match the code.
  run_tool({mips_as(), "-march=r3000", "-mips1", "-EB", "--no-pad-sections", "-o", obj.string(), src.string()});
  run_tool({mips_ld(), "-EB", "-nostdlib", "-static", "--section-start=.snippet=" + hex_short(address), "-o", elf.string(),
            obj.string()});
  // A raw binary starts at the first copied section, so the file holds the snippet from its first
  // byte, with no gap for a high address.
  run_tool({mips_objcopy(), "-O", "binary", "-j", ".snippet", elf.string(), bin.string()});
  return read_file_bytes(bin);
}

std::size_t load_program(Machine& machine, std::string_view source, std::uint32_t address) {
  const std::vector<std::uint8_t> bytes = assemble(source, address);
  if (!machine.write_memory(address, bytes)) {
    throw AsmError(std::to_string(bytes.size()) + " bytes of code do not fit in RAM at " + hex_short(address));
  }
  return bytes.size();
}

std::vector<std::uint32_t> assemble_words(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\n";
  const std::vector<std::uint8_t> bytes = assemble(source, 0);
  // A macro can expand to several instructions: two lines that give 12 bytes instead of 8 are
  // rejected here.
  if (bytes.size() != 4 * lines.size()) throw AsmError("not one instruction per line in:\n" + source);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    words.push_back(load_be32(&bytes[4 * i]));
  }
  return words;
}

void write_words(Machine& machine, std::uint32_t address, const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes(4 * words.size());
  for (std::size_t i = 0; i < words.size(); ++i) store_be32(&bytes[4 * i], words[i]);
  // ASSERT_TRUE returns from this function only; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(machine.write_memory(address, bytes)) << "not RAM at " << hex_short(address);
}

std::uint32_t read_word(const Machine& machine, std::uint32_t address) {
  std::uint8_t bytes[4] = {};
  EXPECT_TRUE(machine.read_memory(address, bytes)) << "not RAM at " << hex_short(address);
  return load_be32(bytes);
}

void AsmTest::SetUp() {
  if (!have_mips_tools()) GTEST_SKIP() << "mips-linux-gnu-as, -ld or -objcopy not found";
}

}  // namespace thrice::test
