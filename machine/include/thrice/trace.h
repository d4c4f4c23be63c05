// The trace: one line per retired instruction and per exception taken, in a
// stable format meant to be diffed against another core's log.
//
//          1 00000000 0000e025  or gp,zero,zero               gp=00000000
//         47 00000084 a0020ff0  sb v0,4080(zero)              [00000ff0]=75
//         38 00000070 80820000  lb v0,0(a0)                   v0=0000004d from [000007a0]
//         50 00000094 --------  exception Int epc=00000090 cause=80000000 badvaddr=00000000 status=00000000
//
// count is the instruction's number (the first is 1); for an exception it is
// the number of instructions retired before it, and pc is the victim's.
//
// With a context, the lines say more, in added fields only, so that the
// columns stay where they are: a branch or jump names its target's symbol
// (`jal 580 <main>`, `bne t0,t1,20 <reset_entry+0x20>`), an exception line
// ends with the Status the entry left (`status=...`), and RFE shows the
// Status it restored as its effect (`c0_sr=...`), as MTC0 does the one it
// wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "thrice/machine.h"

namespace thrice {

struct TraceContext {
  // The label of a code address, "main" or "reset_entry+0x20"; empty for an
  // address no symbol covers. Unset: no labels.
  std::function<std::string(std::uint32_t)> label;
  // Status just after the event; shown for exceptions and RFE.
  std::optional<std::uint32_t> status;
};

// One trace line, without its LF.
std::string format_trace_line(const Event& event);
std::string format_trace_line(const Event& event, const TraceContext& context);

// One hazard as a line, without its LF: the instruction's count, pc (with
// its label when the context has labels), disassembly, the kind and what it
// meets:
//
//   count 68 pc 00000124 <main+0x24> addu v0,v0,a0: load-delay (reads v0
//   in the load delay slot of lbu v0,0(a0) at 00000120 <main+0x20>)
//
// (one line in the output).
std::string format_hazard_line(const Hazard& hazard, const TraceContext& context);

}  // namespace thrice
