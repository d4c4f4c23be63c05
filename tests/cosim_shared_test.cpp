// The kit's shared library, opened at run time as a simulator's -sv_lib or
// any C program's dlopen would: its entry points carry the interface
// version's symbol version, nothing of the C++ inside is exported, and it
// lock-steps a few hundred events of the demo image.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "support/paths.h"
#include "thrice/cosim.h"
#include "thrice/cosim_dpi.h"

namespace {

class SharedKit : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(THRICE_COSIM_SHARED, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
  }
  // The entry point under the interface version's node.
  template <class F>
  F* entry(const char* name) {
    void* symbol = dlvsym(library_, name, node_);
    EXPECT_NE(symbol, nullptr) << name << ": " << dlerror();
    return reinterpret_cast<F*>(symbol);
  }
  void* library_ = nullptr;
  const char* node_ = "THRICE_COSIM_4";
};

TEST_F(SharedKit, VersionedEntryPointsAndNothingElse) {
  // Ties the literal node name to the header's number: raising the version without changing the
  // name fails here.
  EXPECT_EQ(std::string(node_), "THRICE_COSIM_" + std::to_string(THRICE_COSIM_VERSION));
  auto* version = entry<decltype(thrice_cosim_version)>("thrice_cosim_version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), static_cast<std::uint32_t>(THRICE_COSIM_VERSION));
  EXPECT_NE(dlsym(library_, "thrice_dpi_retire_if"), nullptr);
  // The board's C++ stays inside.
  EXPECT_EQ(dlsym(library_, "_ZN6thrice7Machine4stepEv"), nullptr);
  // dlvsym needs an exact version match, so the same name under another node gives null.
  EXPECT_EQ(dlvsym(library_, "thrice_cosim_version", "THRICE_COSIM_1"), nullptr);
}

TEST_F(SharedKit, LockStepsThroughTheOpenedLibrary) {
  auto* create = entry<decltype(thrice_cosim_create_from_file)>("thrice_cosim_create_from_file");
  auto* destroy = entry<decltype(thrice_cosim_destroy)>("thrice_cosim_destroy");
  auto* step = entry<decltype(thrice_cosim_step)>("thrice_cosim_step");
  auto* check = entry<decltype(thrice_cosim_check_retirement)>("thrice_cosim_check_retirement");
  auto* check_exception = entry<decltype(thrice_cosim_check_exception)>("thrice_cosim_check_exception");
  auto* last_error = entry<decltype(thrice_cosim_last_error)>("thrice_cosim_last_error");
  ASSERT_TRUE(create && destroy && step && check && check_exception && last_error);

  thrice_cosim_config config{};
  config.reset_status = 1;
  config.tick = 97;
  config.drives = THRICE_COSIM_DRIVES_COP0;
  thrice_cosim* board = nullptr;
  thrice_cosim* model = nullptr;
  char message[256];
  const std::string image = thrice::test::image_path();
  ASSERT_EQ(create(image.c_str(), &config, sizeof config, &board, message, sizeof message), THRICE_COSIM_OK) << message;
  ASSERT_EQ(create(image.c_str(), &config, sizeof config, &model, message, sizeof message), THRICE_COSIM_OK) << message;
  int exceptions = 0;
  for (int i = 0; i < 500; ++i) {
    thrice_cosim_event e{};
    ASSERT_EQ(step(board, &e, sizeof e), THRICE_COSIM_OK);
    if (e.kind == THRICE_COSIM_RETIRED) {
      thrice_cosim_retirement r{};
      r.pc = e.pc;
      r.word = e.word;
      if (e.dest == THRICE_COSIM_DEST_GPR) r.gpr_index = e.dest_index, r.gpr_value = e.dest_value;
      r.hi = e.hi;
      r.lo = e.lo;
      r.store_size = e.store_size;
      r.store_address = e.store_address;
      r.store_value = e.store_value;
      r.status = e.status;
      if (e.dest == THRICE_COSIM_DEST_COP0) r.cop0_written = 1, r.cop0_index = e.dest_index, r.cop0_value = e.dest_value;
      ASSERT_EQ(check(model, &r, sizeof r, nullptr, 0), THRICE_COSIM_OK) << last_error(model);
    } else {
      ++exceptions;
      const thrice_cosim_exception x{e.pc, e.exc_code, e.epc, e.cause, e.badvaddr, e.status, 0, 0};
      ASSERT_EQ(check_exception(model, &x, sizeof x, nullptr, 0), THRICE_COSIM_OK) << last_error(model);
    }
  }
  EXPECT_GT(exceptions, 0);
  // And a mismatch through it.
  thrice_cosim_retirement wrong{};
  wrong.pc = 0xdead0000;
  EXPECT_EQ(check(model, &wrong, sizeof wrong, nullptr, 0), THRICE_COSIM_MISMATCH);
  EXPECT_NE(std::string(last_error(model)).find(": "), std::string::npos);
  destroy(board);
  destroy(model);
}

}  // namespace
