// The words of the kit's messages and reports: how an event, a field that
// differs, a port byte and the context around a mismatch are written.
#pragma once

#include <cstdint>
#include <string>

#include "thrice/cosim.h"
#include "thrice/machine.h"
#include "model.h"

namespace thrice::kit {

// "00000ff0": a word as the reports print it, eight digits, no prefix.
std::string hex8(std::uint32_t value);

// "c0_sr and coprocessor 0 writes": what a core that drives `drives` leaves
// uncompared; "" when nothing.
std::string not_compared(std::uint32_t drives);

// A cop0 register's two values, by field where the register has them,
// under the board's one spelling of its name.
std::string cop0_differences(std::uint32_t index, std::uint32_t expected, std::uint32_t found);

std::string exc_text(std::uint32_t code);

// "count 27 pc 00000030 insn 0c000130 (jal 4c0)": the board's event that a
// report is about; an exception names its victim's instruction after the
// exception.
std::string where(const thrice_cosim_event& e);
std::string differs(const thrice_cosim_event& e, const std::string& field, const std::string& expected,
                    const std::string& found);
std::string gpr_text(std::uint32_t index);

// "branch: expected not taken (next pc 00000108), found taken (next pc
// 00000120)" for a conditional branch that went the other way; otherwise
// the two next pcs.
std::string next_pc_difference(const thrice_cosim_event& e, std::uint32_t found);

// The report around a mismatch's one-line message: the time, the registers
// that differ between the model and the core's records, the fields not
// compared, the last matching events and what the model does next.
std::string full_report(const thrice_cosim& c, const std::string& headline, bool held);
// A mismatch or the watchdog: the message and the report around it, kept
// on the handle, and the status that says which.
thrice_cosim_status mismatch(thrice_cosim* cosim, std::string text, bool held = false);
thrice_cosim_status watchdog(thrice_cosim* cosim, std::string text);

// "hazard: count 68 pc 00000124 <main+0x24> addu v0,v0,a0: load-delay
// (...)": the board's line for the hazard its last step met, labelled from
// the image's symbols.
std::string hazard_text(const thrice_cosim& c, const thrice::Hazard& hazard);

// The event struct of a machine's event, with what where() shows.
thrice_cosim_event brief(const thrice::Event& e);

std::string port_text(std::uint32_t port);
std::string byte_text(std::uint8_t byte);
// "count 40 pc 00000118 insn a1020000 (sb v0,0(t0))": the store that made a
// port byte.
std::string store_where(const BusByte& b);
// "... came early: on the bus after count 41 (cycle 42), and the board has
// stored no such byte by ...": a byte that reached the bus before any
// store of the model made it, and still has none.
std::string early_unmatched(const thrice_cosim& c, const std::string& by);

}  // namespace thrice::kit
