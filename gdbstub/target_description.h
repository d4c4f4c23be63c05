// The target description gdb reads with qXfer:features:read: a 32-bit MIPS
// with the cpu, cp0 and fpu features gdb requires, numbered to match the
// order of the 'g' packet (thrice/gdb_target.h).
#pragma once

#include <string>
#include <string_view>

namespace thrice::gdb {

std::string_view target_description();

// The name the description gives a register, by gdb's number; empty for a
// number it does not describe.
std::string register_name(int regno);

}  // namespace thrice::gdb
