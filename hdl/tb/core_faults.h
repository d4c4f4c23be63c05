// The faults mips1_core_pkg::fault_e can plant, by the name --fault takes
// (FAULT_SRA_AS_SRL is sra-as-srl).
//
// Written by host_tools/write_tables.cpp from hdl/core/mips1_core_pkg.sv,
// the one statement of the list: edit that, then build the target `tables`
// (the test generated_tables fails while this file is out of date).
#pragma once

#include <string_view>

namespace core_program {

// A --fault name and the value it plants.
struct FaultName {
  std::string_view name;
  unsigned value;
};

inline constexpr FaultName kCoreFaults[] = {
    {"none", 0},
    {"delay-slot-skipped", 1},  // a taken conditional branch skips its delay slot
    {"lb-zero-extends", 2},  // LB zero-extends like LBU
    {"link-off-by-four", 3},  // JAL, JALR, BLTZAL, BGEZAL link to pc + 4
    {"epc-ignores-delay-slot", 4},  // EPC names a delay-slot victim, not its branch
    {"sra-as-srl", 5},  // SRA shifts in zeros
    {"sltu-signed", 6},  // SLTU compares as signed
    {"mult-unsigned", 7},  // MULT multiplies as unsigned
    {"srlv-unmasked", 8},  // SRLV shifts by all of rs, not its low five bits
    {"div-remainder-sign", 9},  // DIV's remainder is that of the magnitudes, never negative
    {"jalr-links-ra", 10},  // JALR links into ra whatever rd is
    {"bltzal-links-when-taken", 11},  // BLTZAL and BGEZAL link only when taken
    {"badvaddr-unset", 12},  // address errors leave BadVAddr as it was
    {"rfe-pops-twice", 13},  // RFE pops the KU/IE stack twice
    {"mtc0-status-low-half", 14},  // MTC0 to Status writes only bits 15:0
    {"sub-no-overflow", 15},  // SUB never traps on overflow
    {"port-byte-twice", 16},  // an SB to the message port is put on the bus twice
    {"trap-writes-dest", 17},  // an overflowing ADD, ADDI or SUB still writes its destination
    {"blez-ignores-zero", 18},  // BLEZ tests only the sign: not taken for 0
};

}  // namespace core_program
