// The line the demo writes before its first number line. The host's
// expected stream uses the same text, so the two cannot drift apart.
#pragma once

namespace thrice {

constexpr char banner[] = "Mult by 3\r\n";

}  // namespace thrice
