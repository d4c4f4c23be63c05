#include "support/asm.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/paths.h"

extern char** environ;

namespace thrice::test {

namespace {

namespace fs = std::filesystem;

// A private directory for one assembly, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "thrice-asm-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw AsmError(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a tool with its output going to `log`; throws with that output when
// the tool cannot start or exits non-zero.
void run_tool(const std::vector<std::string>& argv, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw AsmError(argv[0] + ": " + std::strerror(spawned));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw AsmError(argv[0] + ": waitpid: " + std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw AsmError(argv[0] + " failed:\n" + read_file(log));
}

std::string hex(std::uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

}  // namespace

bool have_mips_tools() { return !mips_as().empty() && !mips_ld().empty() && !mips_objcopy().empty(); }

std::vector<std::uint8_t> assemble(std::string_view source, std::uint32_t address) {
  if (!have_mips_tools()) throw AsmError("the MIPS cross binutils were not found");
  TempDir dir;
  const fs::path src = dir / "prog.s", obj = dir / "prog.o", elf = dir / "prog.elf", bin = dir / "prog.bin",
                 log = dir / "log.txt";
  {
    std::ofstream out(src);
    // A section of its own: .text would be aligned to 16 bytes, moving code
    // meant for another address. __start keeps the linker from warning
    // about a missing entry.
    out << ".set noreorder\n.set noat\n.section .snippet, \"ax\", @progbits\n.align 2\n"
           ".globl __start\n__start:\n"
        << source << "\n";
    if (!out) throw AsmError("cannot write " + src.string());
  }
  run_tool({mips_as(), "-march=r3000", "-mips1", "-EB", "--no-pad-sections", "-o", obj.string(), src.string()}, log);
  run_tool({mips_ld(), "-EB", "-nostdlib", "-static", "--section-start=.snippet=" + hex(address), "-o", elf.string(),
            obj.string()},
           log);
  run_tool({mips_objcopy(), "-O", "binary", "-j", ".snippet", elf.string(), bin.string()}, log);
  const std::string text = read_file(bin);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::size_t load_program(Machine& machine, std::string_view source, std::uint32_t address) {
  const std::vector<std::uint8_t> bytes = assemble(source, address);
  if (!machine.write_memory(address, bytes)) {
    throw AsmError(std::to_string(bytes.size()) + " bytes of code do not fit in RAM at " + hex(address));
  }
  return bytes.size();
}

std::vector<std::uint32_t> assemble_words(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\n";
  const std::vector<std::uint8_t> bytes = assemble(source, 0);
  if (bytes.size() != 4 * lines.size()) throw AsmError("not one instruction per line in:\n" + source);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint8_t* b = &bytes[4 * i];
    words.push_back(static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                    static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
  }
  return words;
}

void write_words(Machine& machine, std::uint32_t address, const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  ASSERT_TRUE(machine.write_memory(address, bytes)) << "not RAM at " << hex(address);
}

std::uint32_t read_word(const Machine& machine, std::uint32_t address) {
  std::uint8_t bytes[4] = {};
  EXPECT_TRUE(machine.read_memory(address, bytes)) << "not RAM at " << hex(address);
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void AsmTest::SetUp() {
  if (!have_mips_tools()) GTEST_SKIP() << "mips-linux-gnu-as, -ld or -objcopy not found";
}

}  // namespace thrice::test
