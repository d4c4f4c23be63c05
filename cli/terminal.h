// Whether the tool's standard streams are terminals: the progress line is
// drawn only on one.
#pragma once

namespace thrice {

bool stderr_is_terminal();
bool stdout_is_terminal();

// Whether stdout is a pipe: the next command of a pipeline reads it.
bool stdout_is_pipe();

// Whether two descriptors reach the same file: one terminal, one pipe.
bool same_file(int a, int b);

}  // namespace thrice
