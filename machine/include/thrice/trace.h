// The trace: one line per retired instruction and per exception taken, in a
// stable format meant to be diffed against another core's log.
//
//          1 00000000 0000e025  or gp,zero,zero               gp=00000000
//         47 00000084 a0020ff0  sb v0,4080(zero)              [00000ff0]=75
//         50 00000094 --------  exception Int epc=00000090 cause=80000000 badvaddr=00000000
//
// count is the instruction's number (the first is 1); for an exception it is
// the number of instructions retired before it, and pc is the victim's.
#pragma once

#include <string>

#include "thrice/machine.h"

namespace thrice {

// One trace line, without its LF.
std::string format_trace_line(const Event& event);

}  // namespace thrice
