// Seeded random MIPS-I programs for lock-stepping a core against the board:
// edge values in every register and data word, every integer instruction,
// branches and jumps with their delay slots, loads and stores of every
// width at every offset, and the traps (overflow, SYSCALL, BREAK, address
// errors) outside delay slots, MFC0 of every coprocessor 0 register the
// board has and MTC0 of Cause's software bits. The same seed and options always give the
// same bytes.
//
// Layout of a generated image:
//   0x0000  reset: jump to the program at 0x1000
//   0x003C  exception entry: resumes after a trapping instruction (none
//           sits in a delay slot) or at the interrupted one for an
//           interrupt, so a program runs the same with or without ticks
//   0x1000  registers set to edge values, then the body `repeat` times,
//           then one line "gen SEED done" CR LF on the message port, then
//           a jump to itself at the symbol-less address `end_address`
//   0x8000  4 KiB of data words, edge values; every load and store stays
//           inside it (base register $gp = 0x8800, never written)
// Registers $gp, $s7 (the repeat counter), $k0 and $k1 (the handler's) are
// never written by the body; every other register is. No branch or jump
// ever sits in a delay slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace thrice {

struct GenOptions {
  std::uint64_t seed = 0;
  unsigned length = 400;  // groups of instructions in the body (1 to 1500)
  unsigned repeat = 8;    // runs of the body (1 to 1000)
  // Off: the program is hazard-free (no read of a register in its load or
  // MFC0 delay slot, no HI or LO write within two instructions after MFHI
  // or MFLO), so it runs the same on a core with the R3000's load delay.
  // On: such hazards on purpose, for cores that interlock.
  bool hazards = false;
  // No instruction that traps and no coprocessor 0 access: for a core
  // without the R3000's exception entry or coprocessor 0. The exception
  // entry stays, for interrupts.
  bool no_traps = false;
};

struct GeneratedImage {
  std::vector<std::uint8_t> elf;   // a statically linked ELF32 MIPS-I executable
  std::uint32_t end_address = 0;   // the final jump to itself
  std::uint32_t body_words = 0;    // instructions in the body
  std::string line;                // what the program prints, CR LF included
};

// Empty when the options are in range, otherwise what is wrong.
std::string gen_options_problem(const GenOptions& options);

// Throws std::invalid_argument when gen_options_problem() is not empty.
GeneratedImage generate_program(const GenOptions& options);

}  // namespace thrice
