// The capture checker of `thrice verify` on arbitrary captures. The first
// byte picks the mode and the chunk size; the rest is the capture, fed in
// chunks of that size and, to a second checker, whole. Both must agree:
// where a capture is cut into chunks never changes the verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "thrice/verify.h"

namespace {

struct Checked {
  thrice::VerifyResult result;
  bool saw_nul = false;
};

Checked check(thrice::VerifyMode mode, std::string_view capture, std::size_t chunk) {
  thrice::Verifier verifier(mode);
  while (!capture.empty()) {
    const std::string_view part = capture.substr(0, chunk);
    capture.remove_prefix(part.size());
    if (!verifier.feed(part)) break;
  }
  return {verifier.result(), verifier.saw_nul()};
}

bool same(const Checked& one, const Checked& other) {
  const thrice::VerifyResult& a = one.result;
  const thrice::VerifyResult& b = other.result;
  // Feeding stops at a difference, so only a capture read whole by both has
  // been seen whole by both.
  if ((!a.difference && one.saw_nul != other.saw_nul) || a.ok != b.ok || a.bytes_checked != b.bytes_checked || a.lines_checked != b.lines_checked ||
      a.partial_line_bytes != b.partial_line_bytes || a.difference.has_value() != b.difference.has_value()) {
    return false;
  }
  if (!a.difference) return true;
  const thrice::Difference& x = *a.difference;
  const thrice::Difference& y = *b.difference;
  return x.line == y.line && x.column == y.column && x.expected == y.expected && x.found == y.found &&
         x.expected_line == y.expected_line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto mode = (data[0] & 1) != 0 ? thrice::VerifyMode::kText : thrice::VerifyMode::kRaw;
  const std::size_t chunk = (data[0] >> 1) + 1u;
  const std::string_view capture(reinterpret_cast<const char*>(data + 1), size - 1);

  const Checked chunked = check(mode, capture, chunk);
  const Checked whole = check(mode, capture, capture.size() + 1);
  if (!same(chunked, whole)) std::abort();
  if (chunked.result.ok && chunked.result.difference) std::abort();
  if (chunked.result.bytes_checked > capture.size()) std::abort();
  return 0;
}
