#include "trace.h"

#include <cstdio>

namespace thrice {

std::function<std::string(std::uint32_t)> symbol_labels(const LoadedImage& image) {
  return [&image](std::uint32_t address) -> std::string {
    const Symbol* symbol = image.symbol_at(address);
    if (symbol == nullptr) return {};
    if (symbol->value == address) return symbol->name;
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", address - symbol->value);
    return symbol->name + offset;
  };
}

TraceWriter::TraceWriter(FdWriter& out, std::uint64_t from, std::uint64_t count, const LoadedImage& image,
                         const Machine& machine)
    : out_(out), from_(from), end_(count > kNoEnd - from ? kNoEnd : from + count), machine_(machine) {
  context_.label = symbol_labels(image);
}

void TraceWriter::on_event(const Event& event) {
  // An exception belongs with the instruction that comes after it.
  const std::uint64_t number = event.kind == Event::Kind::Retired ? event.count : event.count + 1;
  if (number < from_) return;
  if (number >= end_) return;
  std::string& buffer = out_.buffer();
  // The observer sees each event as it happens: the machine's Status is the
  // one the event left.
  const bool status_changed = event.kind == Event::Kind::Exception || event.op == Op::Rfe;
  context_.status = status_changed ? std::optional(machine_.cop0(cop0::kStatus)) : std::nullopt;
  buffer += format_trace_line(event, context_);
  buffer.push_back('\n');
  out_.maybe_flush();
}

}  // namespace thrice
