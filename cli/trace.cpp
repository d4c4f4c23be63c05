#include "trace.h"

namespace thrice {

void TraceWriter::on_event(const Event& event) {
  // An exception belongs with the instruction that comes after it.
  const std::uint64_t number = event.kind == Event::Kind::Retired ? event.count : event.count + 1;
  if (number < from_) return;
  if (number >= end_) return;
  std::string& buffer = out_.buffer();
  buffer += format_trace_line(event);
  buffer.push_back('\n');
  out_.maybe_flush();
}

}  // namespace thrice
