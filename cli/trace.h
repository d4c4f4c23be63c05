// The trace writer: the lines of a window of a run's events, in the format
// of thrice/trace.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <algorithm>
#include <limits>

#include "outputs.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace thrice {

// Labels as objdump prints them: the symbol, and the offset into it when
// the address is not its first byte. The image must outlive the function.
std::function<std::string(std::uint32_t)> symbol_labels(const LoadedImage& image);

// Writes the trace lines of instructions from..from+count-1 (by count) and
// the exceptions between them, with the image's symbols on branch and jump
// targets and the machine's Status after exception entries and RFE.
class TraceWriter final : public Observer {
 public:
  // `count` may be the largest count, for no end; 0 traces nothing.
  TraceWriter(FdWriter& out, std::uint64_t from, std::uint64_t count, const LoadedImage& image,
              const Machine& machine);
  void on_event(const Event& event) override;
  bool broken() const { return out_.broken(); }

  // The retired counts at which the machine is between two traced events:
  // [window_begin, window_end). Outside them the trace needs no observer.
  std::uint64_t window_begin() const { return from_ == 0 ? 0 : from_ - 1; }
  std::uint64_t window_end() const { return end_ == kNoEnd ? kNoEnd : std::max<std::uint64_t>(end_, 1) - 1; }

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  FdWriter& out_;
  std::uint64_t from_;
  std::uint64_t end_;  // the first instruction number not traced
  const Machine& machine_;
  TraceContext context_;
};

}  // namespace thrice
