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

#include <cstdint>
#include <limits>
#include <string>

#include "outputs.h"
#include "thrice/machine.h"

namespace thrice {

// One trace line, without its LF.
std::string format_trace_line(const Event& event);

// Writes the trace lines of instructions from..from+count-1 (by count) and
// the exceptions between them.
class TraceWriter final : public Observer {
 public:
  TraceWriter(FdWriter& out, std::uint64_t from, std::uint64_t count) : out_(out), from_(from), count_(count) {}
  void on_event(const Event& event) override;
  bool broken() const { return out_.broken(); }

  // The retired counts at which the machine is between two traced events:
  // [window_begin, window_end). Outside them the trace needs no observer.
  std::uint64_t window_begin() const { return from_ == 0 ? 0 : from_ - 1; }
  std::uint64_t window_end() const {
    return count_ == 0 ? std::numeric_limits<std::uint64_t>::max() : window_begin() + count_;
  }

 private:
  FdWriter& out_;
  std::uint64_t from_;
  std::uint64_t count_;  // 0: no end
};

}  // namespace thrice
