// A core whose coprocessor 0 is MIPS32-style (the example core built with
// MIPS32_EXC: Status.EXL, ERET, its exception vector at 0x80) runs the
// exception image, built with an ERET handler and without its checks of the
// R3000's KU/IE stack, lock-stepped with the kit's THRICE_COSIM_COP0_SHARED:
// the image passes every check and the kit agrees, naming once the Status
// reads it took from the core. Without the option the first exception
// stops it at Status; the images that never trap need no option.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// `text` with `from` replaced by `to`, which must be there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class Cop0Style : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("thrice_cop0_style_" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void run(const std::vector<std::string>& argv, test::ProcessResult* out = nullptr) {
    test::ProcessOptions options;
    options.timeout = std::chrono::minutes(4);
    const test::ProcessResult result = test::run_process(argv, options);
    ASSERT_TRUE(result.exited(0)) << test::describe(argv, result);
    if (out != nullptr) *out = result;
  }

  fs::path root_;
};

TEST_F(Cop0Style, AMips32StyleCoreRunsTheExceptionImage) {
  if (!test::have_mips_tools()) GTEST_FAIL() << "mips-linux-gnu binutils are needed for the ERET image";
  // The exception image with an ERET handler: the exception entry also at
  // 0x80, the recorder resuming through EPC and ERET (whose encoding the
  // assembler for MIPS-I does not know), the R3000 stack checks left out.
  const fs::path src = root_ / "src";
  fs::copy(fs::path(test::source_dir()) / "images", src);
  std::string inc = read_text(src / "common.inc");
  inc = replaced(inc, "exception_entry:\n        j       \\handler\n        nop\n",
                 "exception_entry:\n        j       \\handler\n        nop\n        .org    0x80\n"
                 "        j       \\handler\n        nop\n");
  inc = replaced(inc, "        jr      $k1\n        rfe\n",
                 "        mtc0    $k1, $14\n        nop\n        .word   0x42000018\n");
  write_text(src / "common.inc", inc);
  std::string exceptions = read_text(src / "exceptions.s");
  const auto from = exceptions.find("        # The KU/IE stack on entry");
  const std::string last = "        mtc0    $zero, $12\n";
  const auto to = exceptions.find(last, from);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  exceptions.erase(from, to + last.size() - from);
  write_text(src / "exceptions.s", exceptions);
  const fs::path object = root_ / "e.o", image = root_ / "exceptions_eret.elf";
  ASSERT_NO_FATAL_FAILURE(run({test::mips_as(), "-EB", "-march=r3000", "-mabi=32", "-non_shared", "-G0", "-I",
                               src.string(), "-o", object.string(), (src / "exceptions.s").string()}));
  ASSERT_NO_FATAL_FAILURE(run({test::mips_ld(), "-EB", "-N", "--build-id=none", "-T", (src / "image.ld").string(), "-o",
                               image.string(), object.string()}));
  {
    std::fstream elf(image, std::ios::in | std::ios::out | std::ios::binary);
    elf.seekp(36);
    elf.write("\0\0\0\1", 4);  // header flags: MIPS-I, no ABI flag
  }

  std::string command = "cd '" + root_.string() + "' && '" THRICE_VERILATOR "' --cc --exe --build -j 4 -Wall " +
                        "--top-module mips32_exc_tb -CFLAGS '-std=c++20 -I" + test::source_dir() + "/cosim/include' '" +
                        test::source_dir() + "/cosim/dpi/thrice_cosim_pkg.sv' '" + test::source_dir() +
                        "/hdl/core/mips1_core_pkg.sv' '" + test::source_dir() + "/hdl/core/mips1_core.sv' '" +
                        test::source_dir() + "/tests/hdl/mips32_exc_tb.sv' '" + test::source_dir() +
                        "/tests/hdl/mips32_exc_main.cpp' " THRICE_KIT_LIBS;
  const std::string sanitize = THRICE_SANITIZE_FLAGS;
  if (!sanitize.empty()) command += " -LDFLAGS '-fsanitize=address,undefined'";
  ASSERT_NO_FATAL_FAILURE(run({"/bin/sh", "-c", command + " >/dev/null"}));
  const std::string sim = (root_ / "obj_dir/Vmips32_exc_tb").string();

  test::ProcessResult shared;
  ASSERT_NO_FATAL_FAILURE(run({sim, "+image=" + image.string(), "+lines=1", "+shared=1"}, &shared));
  EXPECT_NE(shared.out.find("exceptions: pass, "), std::string::npos) << shared.out << shared.err;
  const std::string waived = "waived mfc0-status:gpr (coprocessor 0 not the R3000's) at ";
  EXPECT_EQ(shared.err.substr(0, waived.size()), waived) << shared.err;
  EXPECT_EQ(std::count(shared.err.begin(), shared.err.end(), '\n'), 2) << shared.err;

  const test::ProcessResult r3000 = test::run_process({sim, "+image=" + image.string(), "+lines=1", "+shared=0"});
  EXPECT_TRUE(r3000.exited(1)) << r3000.err;
  EXPECT_NE((r3000.out + r3000.err).find("exception Sys at insn 0000000c (syscall): c0_sr.KUc: expected 0, found 1"),
            std::string::npos)
      << r3000.out << r3000.err;

  for (const char* name : {"alu", "branch", "memory"}) {
    SCOPED_TRACE(name);
    test::ProcessResult out;
    ASSERT_NO_FATAL_FAILURE(
        run({sim, "+image=" + test::bin_dir() + "/tests/" + name + ".elf", "+lines=1", "+shared=0"}, &out));
    EXPECT_NE(out.out.find(std::string(name) + ": pass, "), std::string::npos) << out.out;
  }
}

}  // namespace
}  // namespace thrice
