// Coprocessor 0 of the board, stated once: the register numbers, the one
// spelling of every register number, the named fields of Status and Cause,
// and the registers the board implements with the bits each write may
// change. The machine, the trace, the disassembler, the debugger stub, the
// co-simulation kit's reports and the page (through its WebAssembly
// exports) all read this header; the example core's package and the test
// images' include file are held to it by a test (cop0_fields_test).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace thrice::cop0 {

inline constexpr unsigned kRegisterCount = 32;

inline constexpr unsigned kBadVAddr = 8;
inline constexpr unsigned kStatus = 12;
inline constexpr unsigned kCause = 13;
inline constexpr unsigned kEpc = 14;
inline constexpr unsigned kPrid = 15;

// The spelling of every register number, wherever a register is named (the
// disassembly, the trace, the monitor, the kit's reports, the page): the
// R3000 name where the family has one, as the GNU disassembler prints it,
// and c0_N for the others, so that no coprocessor 0 register reads like a
// general one.
inline constexpr std::array<std::string_view, kRegisterCount> kNames = {
    "c0_index", "c0_random", "c0_entrylo", "c0_3",  "c0_context", "c0_5",  "c0_6",  "c0_7",
    "c0_badvaddr", "c0_9", "c0_entryhi", "c0_11", "c0_sr",      "c0_cause", "c0_epc", "c0_prid",
    "c0_16",    "c0_17",     "c0_18",      "c0_19", "c0_20",      "c0_21", "c0_22", "c0_23",
    "c0_24",    "c0_25",     "c0_26",      "c0_27", "c0_28",      "c0_29", "c0_30", "c0_31",
};

// The name of register `number` (only its low five bits count, as in the
// instruction's rd field).
constexpr std::string_view register_name(unsigned number) { return kNames[number % kRegisterCount]; }

// The register with this name, for input a user types.
constexpr int register_number(std::string_view name) {
  for (unsigned i = 0; i < kRegisterCount; ++i) {
    if (kNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// "c0_sr.IEc": a field (or one bit of it, "IP2") under its register's name,
// as the monitor, the kit's reports and the page write it.
inline std::string field_label(unsigned number, std::string_view field) {
  return std::string(register_name(number)).append(".").append(field);
}

// A named field of a register: `width` bits from bit `shift` up.
struct Field {
  std::string_view name;
  unsigned shift;
  unsigned width;
  constexpr std::uint32_t mask() const { return (width >= 32 ? ~0u : (1u << width) - 1) << shift; }
  constexpr std::uint32_t get(std::uint32_t value) const { return (value & mask()) >> shift; }
  constexpr std::uint32_t put(std::uint32_t field) const { return (field << shift) & mask(); }
};

// Status, lowest bit first. The board gives meaning to the KU/IE stack
// (IEc is bit 0) and to CU0; every other bit is stored as written and named
// as the R3000 names it.
inline constexpr Field kIEc{"IEc", 0, 1}, kKUc{"KUc", 1, 1}, kIEp{"IEp", 2, 1}, kKUp{"KUp", 3, 1};
inline constexpr Field kIEo{"IEo", 4, 1}, kKUo{"KUo", 5, 1}, kIM{"IM", 8, 8}, kCU0{"CU0", 28, 1};
inline constexpr std::array kStatusFields = {
    kIEc,
    kKUc,
    kIEp,
    kKUp,
    kIEo,
    kKUo,
    kIM,
    Field{"IsC", 16, 1},
    Field{"SwC", 17, 1},
    Field{"PZ", 18, 1},
    Field{"CM", 19, 1},
    Field{"PE", 20, 1},
    Field{"TS", 21, 1},
    Field{"BEV", 22, 1},
    Field{"RE", 25, 1},
    kCU0,
    Field{"CU1", 29, 1},
    Field{"CU2", 30, 1},
    Field{"CU3", 31, 1},
};
// The KU/IE stack: three levels of two bits, current at the bottom. An
// exception pushes it by one level, RFE pops it.
inline constexpr unsigned kStackLevelBits = 2;
inline constexpr std::array kStatusStackFields = {kIEc, kKUc, kIEp, kKUp, kIEo, kKUo};

// Status after an exception's entry pushes the KU/IE stack by one level:
// the new current level is 0 0, kernel mode with interrupts off.
constexpr std::uint32_t push_stack(std::uint32_t status) {
  constexpr std::uint32_t kStack = kIEc.mask() | kKUc.mask() | kIEp.mask() | kKUp.mask() | kIEo.mask() | kKUo.mask();
  constexpr std::uint32_t kUpper = kStack & ~(kIEc.mask() | kKUc.mask());
  return (status & ~kStack) | ((status << kStackLevelBits) & kUpper);
}
// Status after RFE pops it: previous to current, old to previous; the old
// level keeps its value.
constexpr std::uint32_t pop_stack(std::uint32_t status) {
  constexpr std::uint32_t kLower = kIEc.mask() | kKUc.mask() | kIEp.mask() | kKUp.mask();
  return (status & ~kLower) | ((status >> kStackLevelBits) & kLower);
}

// Cause, lowest bit first.
inline constexpr Field kExcCode{"ExcCode", 2, 5}, kIP{"IP", 8, 8}, kCE{"CE", 28, 2}, kBD{"BD", 31, 1};
inline constexpr std::array kCauseFields = {kExcCode, kIP, kCE, kBD};
inline constexpr unsigned kInterruptLine = 2;  // the board's one request line, IP2
inline constexpr unsigned kSoftwareLines = 2;  // IP1-IP0, the only bits software may write

// The masks the code tests and sets, each from the fields above.
inline constexpr std::uint32_t kStatusIEc = kIEc.mask();
inline constexpr std::uint32_t kStatusKUc = kKUc.mask();
inline constexpr std::uint32_t kStatusStack =
    kIEc.mask() | kKUc.mask() | kIEp.mask() | kKUp.mask() | kIEo.mask() | kKUo.mask();
inline constexpr std::uint32_t kStatusCU0 = kCU0.mask();
inline constexpr std::uint32_t kCauseBD = kBD.mask();
inline constexpr unsigned kCauseCEShift = kCE.shift;
inline constexpr std::uint32_t kCauseCE = kCE.mask();
inline constexpr std::uint32_t kCauseIP2 = kIP.put(1u << kInterruptLine);
inline constexpr std::uint32_t kCauseSoftwareIP = kIP.put((1u << kSoftwareLines) - 1);
inline constexpr unsigned kCauseExcShift = kExcCode.shift;
inline constexpr std::uint32_t kCauseExcCode = kExcCode.mask();

// The registers the board implements, in number order: the one list the
// machine, the trace, the debugger and the page read. Each names the bits
// MTC0 may change, the bits a debugger's write (set_cop0) may change, and
// its named fields; a register not listed reads as 0 and ignores every
// write. The interrupt line IP2 in Cause follows the pending request, so a
// debugger that writes it raises or clears the request.
struct Register {
  unsigned number;
  std::uint32_t program_bits;  // written by MTC0
  std::uint32_t debugger_bits;
  std::span<const Field> fields;
  constexpr std::string_view name() const { return register_name(number); }
};
inline constexpr std::array kRegisters = {
    Register{kBadVAddr, 0, ~0u, {}},
    Register{kStatus, ~0u, ~0u, kStatusFields},
    Register{kCause, kCauseSoftwareIP, ~0u, kCauseFields},
    Register{kEpc, 0, ~0u, {}},
    Register{kPrid, 0, 0, {}},
};

// The board's register with this number, or null.
constexpr const Register* find_register(unsigned number) {
  for (const Register& r : kRegisters) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

// The named fields of register `number` (none for most).
constexpr std::span<const Field> fields(unsigned number) {
  const Register* r = find_register(number);
  return r != nullptr ? r->fields : std::span<const Field>();
}

}  // namespace thrice::cop0
