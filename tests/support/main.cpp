// The test programs' main. THRICE_ENGINE=interp|jit chooses the engine
// every machine of the run starts with, so that the whole suite runs under
// either; unset, machines start with the fastest one built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "thrice/machine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* name = std::getenv("THRICE_ENGINE"); name != nullptr && *name != '\0') {
    const auto engine = thrice::engine_from_name(name);
    if (!engine) {
      std::fprintf(stderr, "THRICE_ENGINE: '%s' is not an engine (interp or jit)\n", name);
      return 2;
    }
    thrice::set_default_engine(*engine);
  }
  return RUN_ALL_TESTS();
}
