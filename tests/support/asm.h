// Assembles MIPS-I source text with the cross binutils into bytes linked
// at a chosen address, for tests that want to run real instruction
// sequences on a Machine.
//
// The source is assembled for a big-endian R3000 under `.set noreorder`
// and `.set noat`, so every instruction written is the instruction placed:
// no delay-slot filling, no hidden uses of $at.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "thrice/machine.h"

namespace thrice::test {

// Raised when a tool fails; the message holds its diagnostics.
class AsmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when mips-linux-gnu-as, -ld and -objcopy were all found.
bool have_mips_tools();

// The bytes of `source` linked at `address`, exactly as long as the code
// and data it assembles to. Throws AsmError.
std::vector<std::uint8_t> assemble(std::string_view source, std::uint32_t address);

// Assembles `source` at `address` and writes it into the machine's RAM.
// Returns the number of bytes written. Throws AsmError, also when the code
// does not fit in RAM.
std::size_t load_program(Machine& machine, std::string_view source, std::uint32_t address);

// Assembles one instruction per line and returns their words in order.
// Throws AsmError unless every line became exactly one word.
std::vector<std::uint32_t> assemble_words(const std::vector<std::string>& lines);

// Big-endian words into RAM, and one word back; both fail the test when an
// address is not RAM.
void write_words(Machine& machine, std::uint32_t address, const std::vector<std::uint32_t>& words);
std::uint32_t read_word(const Machine& machine, std::uint32_t address);

// A fixture that skips its tests when the cross tools are missing.
class AsmTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace thrice::test
