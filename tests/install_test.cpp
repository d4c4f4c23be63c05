// The installed kit: the guide's install recipe (examples/cosim/install.sh)
// into a fresh prefix, then projects outside the tree configured and built
// against it (find_package for C++ and for a C-only project, pkg-config for
// C) and run on the installed demo image, and the guide's Verilator
// command (examples/cosim/verilate.sh) building the wiring testbench around
// the installed example core.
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

  // The guide's recipe (docs/core-builders.md), as written, with this build tree and a fresh
  // prefix.
  void install(const fs::path& prefix) {
    run({"/bin/sh", "-c",
         "cd '" + test::source_dir() + "' && PREFIX='" + prefix.string() + "' BUILD='" THRICE_BUILD_DIR
         "' examples/cosim/install.sh >/dev/null"});
  }

  std::vector<std::string> configure(const std::string& project, const fs::path& build, const fs::path& prefix) {
    std::vector<std::string> argv = {THRICE_CMAKE,
                                     "-S",
                                     test::source_dir() + "/tests/install/" + project,
                                     "-B",
                                     build.string(),
                                     "-G",
                                     "Ninja",
                                     "-DCMAKE_MAKE_PROGRAM=" THRICE_MAKE_PROGRAM,
                                     "-DCMAKE_PREFIX_PATH=" + prefix.string()};
    const std::string sanitize = THRICE_SANITIZE_FLAGS;
    if (!sanitize.empty()) {
      // The installed libraries are instrumented; so must the program be.
      argv.push_back("-DCMAKE_C_FLAGS=" + sanitize);
      argv.push_back("-DCMAKE_CXX_FLAGS=" + sanitize);
    }
    return argv;
  }

  fs::path root_;
};

TEST_F(Install, OutsideProjectBuildsAndRunsAgainstTheInstalledTree) {
  const fs::path prefix = root_ / "prefix";
  const fs::path build = root_ / "outside-build";
  ASSERT_NO_FATAL_FAILURE(install(prefix));

  for (const char* file : {"bin/thrice", "share/thrice/thrice.elf", "share/thrice/thrice.debug", "share/thrice/hdl/thrice_cosim_pkg.sv",
                           "share/thrice/hdl/example/core/mips1_core.sv", "lib/libthrice_cosim.a",
                           "lib/libthrice_cosim_shared.so", "lib/libthrice_cosim_shared.so.4",
                           "share/thrice/examples/cosim/wiring_tb.sv", "share/thrice/examples/cosim/verilate.sh",
                           "share/thrice/examples/cosim/pipe_tb.sv", "share/thrice/examples/cosim/verilate_pipe.sh",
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
  EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests/src/board_map.inc"));
  EXPECT_TRUE(fs::exists(prefix / "share/thrice/tests/src/image.ld"));

  std::vector<std::string> configure = this->configure("outside", build, prefix);
  configure.push_back("-DCMAKE_CXX_COMPILER=" THRICE_CXX_COMPILER);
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
  EXPECT_EQ(c.out, "Mult by 3\r\n0000000003: three\r\ninterface version 4\n");

  // The installed tool finds the installed image by itself.
  test::ProcessResult tool;
  ASSERT_NO_FATAL_FAILURE(run({(prefix / "bin/thrice").string(), "run", "--lines", "2", "-q"}, &tool));
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000003: three\r\n");
}

// project(x C): the static libraries link with the C driver, and the shared
// library needs nothing more; both lock-step 500 events.
TEST_F(Install, COnlyProjectLinksTheStaticAndTheSharedKit) {
  const fs::path prefix = root_ / "prefix";
  const fs::path build = root_ / "c-only-build";
  ASSERT_NO_FATAL_FAILURE(install(prefix));
  ASSERT_NO_FATAL_FAILURE(run(configure("c_only", build, prefix)));
  ASSERT_NO_FATAL_FAILURE(run({THRICE_CMAKE, "--build", build.string(), "-j", "2"}));
  for (const char* program : {"c_static", "c_shared"}) {
    SCOPED_TRACE(program);
    test::ProcessResult out;
    ASSERT_NO_FATAL_FAILURE(run({(build / program).string()}, &out));
    EXPECT_EQ(out.out, "interface version 4, 500 events match\n");
  }
}

// The guide's Verilator command, run as written against the prefix, builds
// the wiring testbench around the installed example core, and it
// lock-steps the installed demo image with the kit's checks.
TEST_F(Install, VerilatorCommandBuildsTheWiringTestbench) {
  const fs::path prefix = root_ / "prefix";
  const fs::path work = root_ / "verilate";
  ASSERT_NO_FATAL_FAILURE(install(prefix));
  fs::create_directories(work);
  std::string command = "cd '" + work.string() + "' && PREFIX='" + prefix.string() + "' '" +
                        (prefix / "share/thrice/examples/cosim/verilate.sh").string() + "'";
  const std::string sanitize = THRICE_SANITIZE_FLAGS;
  if (!sanitize.empty()) command += " -LDFLAGS '-fsanitize=address,undefined'";
  ASSERT_NO_FATAL_FAILURE(run({"/bin/sh", "-c", command + " >/dev/null"}));

  const std::string sim = (work / "obj_dir/Vwiring_tb").string();
  const std::string image = "+image=" + (prefix / "share/thrice/thrice.elf").string();
  test::ProcessResult out;
  ASSERT_NO_FATAL_FAILURE(run({sim, image, "+lines=300"}, &out));
  EXPECT_NE(out.err.find(" events checked\n"), std::string::npos) << out.err;

  // An image the kit cannot open stops the testbench at once, with the
  // kit's message.
  const test::ProcessResult wrong = test::run_process({sim, "+image=" + test::image_path() + ".missing", "+lines=3"});
  EXPECT_FALSE(wrong.exited(0)) << wrong.err;
  EXPECT_NE((wrong.out + wrong.err).find(".missing: cannot open"), std::string::npos) << wrong.out << wrong.err;
}

// The second wiring example, built by its command against the prefix: the
// pipelined core with no retirement port lock-steps the installed images
// that never trap and a `gen --no-traps` program through its shadow
// pipeline, with HI/LO reported late and port bytes before their store
// retires; each planted fault stops it at a difference of its own kind.
TEST_F(Install, PipelinedExampleLockStepsThroughItsShadowPipeline) {
  const fs::path prefix = root_ / "prefix";
  const fs::path work = root_ / "verilate-pipe";
  ASSERT_NO_FATAL_FAILURE(install(prefix));
  fs::create_directories(work);
  std::string command = "cd '" + work.string() + "' && PREFIX='" + prefix.string() + "' '" +
                        (prefix / "share/thrice/examples/cosim/verilate_pipe.sh").string() + "'";
  const std::string sanitize = THRICE_SANITIZE_FLAGS;
  if (!sanitize.empty()) command += " -LDFLAGS '-fsanitize=address,undefined'";
  ASSERT_NO_FATAL_FAILURE(run({"/bin/sh", "-c", command + " >/dev/null"}));
  const std::string sim = (work / "obj_dir/Vpipe_tb").string();
  const fs::path generated = work / "no_traps.elf";
  ASSERT_NO_FATAL_FAILURE(
      run({(prefix / "bin/thrice").string(), "gen", "--seed", "5", "--no-traps", "-o", generated.string()}));
  auto image = [&](const std::string& name) {
    return "+image=" + (name == "gen" ? generated : prefix / "share/thrice/tests" / (name + ".elf")).string();
  };
  for (const char* name : {"alu", "branch", "memory", "gen"}) {
    SCOPED_TRACE(name);
    test::ProcessResult out;
    ASSERT_NO_FATAL_FAILURE(run({sim, image(name), "+lines=1"}, &out));
    EXPECT_NE(out.err.find(" events checked in "), std::string::npos) << out.err;
  }
  const struct {
    const char* fault;
    const char* image;
    const char* shows;
  } faults[] = {
      {"1", "alu", ": t2: expected 00000001, found 00000000"},  // no forwarding from memory
      {"2", "branch", ": pc: expected "},                        // the word after a delay slot not flushed
      {"3", "alu", "(multu t0,t1): hi (reported late): expected 00000000, found ffffffff"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(std::string("fault ") + f.fault);
    const test::ProcessResult out =
        test::run_process({sim, image(f.image), "+lines=1", std::string("+fault=") + f.fault});
    EXPECT_TRUE(out.exited(1)) << out.err;
    EXPECT_NE((out.out + out.err).find(f.shows), std::string::npos) << out.out << out.err;
  }
}

}  // namespace
}  // namespace thrice
