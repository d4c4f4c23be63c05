// Whether the tool's standard streams are terminals: the progress line is
// drawn only on one.
#pragma once

namespace thrice {

bool stderr_is_terminal();
bool stdout_is_terminal();

}  // namespace thrice
