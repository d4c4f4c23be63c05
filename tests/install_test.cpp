// The installed kit: `cmake --install` into a fresh prefix, then a project
// outside the tree configured and built against it (find_package for C++,
// pkg-config for C) and run on the installed demo image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/paths.h"
#include "support/process.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("thrice_install_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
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

TEST_F(Install, OutsideProjectBuildsAndRunsAgainstTheInstalledTree) {
  const fs::path prefix = root_ / "prefix";
  const fs::path build = root_ / "outside-build";
  ASSERT_NO_FATAL_FAILURE(run({THRICE_CMAKE, "--install", THRICE_BUILD_DIR, "--prefix", prefix.string()}));

  for (const char* file : {"bin/thrice", "share/thrice/thrice.elf", "share/thrice/hdl/thrice_cosim_pkg.sv",
                           "share/thrice/hdl/example/core/mips1_core.sv",
                           "include/thrice/cosim.h", "include/thrice/machine.h", "include/thrice/loader.h",
                           "lib/cmake/thrice/thriceConfig.cmake", "lib/pkgconfig/thrice.pc"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  // The self-checking test images, one ELF file each.
  for (const char* name : {"alu", "branch", "memory", "exceptions", "cop0", "interrupts"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests" / (std::string(name) + ".elf"))) << name;
    EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests/src" / (std::string(name) + ".s"))) << name;
  }
  EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests/src/common.inc"));
  EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests/src/image.ld"));

  std::vector<std::string> configure = {THRICE_CMAKE,
                                         "-S",
                                         test::source_dir() + "/tests/install/outside",
                                         "-B",
                                         build.string(),
                                         "-G",
                                         "Ninja",
                                         "-DCMAKE_MAKE_PROGRAM=" THRICE_MAKE_PROGRAM,
                                         "-DCMAKE_CXX_COMPILER=" THRICE_CXX_COMPILER,
                                         "-DCMAKE_PREFIX_PATH=" + prefix.string()};
  const std::string sanitize = THRICE_SANITIZE_FLAGS;
  if (!sanitize.empty()) {
    // The installed libraries are instrumented; so must the program be.
    configure.push_back("-DCMAKE_C_FLAGS=" + sanitize);
    configure.push_back("-DCMAKE_CXX_FLAGS=" + sanitize);
  }
  ASSERT_NO_FATAL_FAILURE(run(configure));
  ASSERT_NO_FATAL_FAILURE(run({THRICE_CMAKE, "--build", build.string(), "-j", "4"}));

  test::ProcessResult cpp;
  ASSERT_NO_FATAL_FAILURE(run({(build / "outside_cpp").string()}, &cpp));
  EXPECT_EQ(cpp.out,
            "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n"
            "         1 00000000 0000e025  or gp,zero,zero               gp=00000000\n"
            "1000 events match\n");

  test::ProcessResult c;
  ASSERT_NO_FATAL_FAILURE(run({(build / "outside_c").string(), (prefix / "share/thrice/thrice.elf").string()}, &c));
  EXPECT_EQ(c.out, "Mult by 3\r\n0000000003: three\r\ninterface version 1\n");

  // The installed tool finds the installed image by itself.
  test::ProcessResult tool;
  ASSERT_NO_FATAL_FAILURE(run({(prefix / "bin/thrice").string(), "run", "--lines", "2", "-q"}, &tool));
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000003: three\r\n");
}

}  // namespace
}  // namespace thrice
