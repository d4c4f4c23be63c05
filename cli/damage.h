// Names the usual damage a UART, a terminal or a saved file does to the
// message stream, from the first difference and the capture's bytes from
// there on: bytes before the banner (power-up garbage), line ends changed
// (CR CR LF, LF alone, LF LF), the escaped spelling, 0x00 bytes stripped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "thrice/verify.h"

namespace thrice {

// The banner's text, its line end left out: what --sync looks for.
const std::string& banner_text();

// The detail lines ("  ...\n" each) that name the damage the difference
// `d` most likely comes from; empty when it looks like none of the usual
// kinds. `lines_before` whole lines matched before it; `after` holds the
// capture's bytes from the differing byte on, as many as have arrived;
// `offset` is the differing byte's offset in the capture; `raw` is the
// mode, in which 0x00 bytes count.
std::string name_damage(const Difference& d, std::uint64_t lines_before, std::string_view after,
                        std::uint64_t offset, bool raw);

// Whether naming the damage of `d` may need bytes that follow it.
bool damage_needs_more(const Difference& d, std::uint64_t lines_before);

}  // namespace thrice
