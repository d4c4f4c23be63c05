// The target description gdb reads with qXfer:features:read: a 32-bit MIPS
// with the cpu, cp0 and fpu features gdb requires, numbered to match the
// order of the 'g' packet (thrice/gdb_target.h).
#pragma once

#include <string_view>

namespace thrice::gdb {

std::string_view target_description();

}  // namespace thrice::gdb
