// `thrice run --gdb [HOST:]PORT`: waits for one debugger before the first
// instruction and lets it drive the machine until it kills, detaches or the
// run reaches its limits.
#pragma once

#include <ostream>
#include <string>

#include "thrice/gdb_stub.h"
#include "thrice/machine.h"

namespace thrice {

struct GdbOptions {
  std::string endpoint;       // "[HOST:]PORT"
  PortSink* sink = nullptr;   // the sink the machine stores port bytes to
  RunLimits limits;           // the run's instruction limit and stop flag
  Observer* observer = nullptr;
};

struct GdbOutcome {
  bool ok = false;  // false: no session took place; the error was printed
  SessionEnd end = SessionEnd::Disconnected;
  // For TargetEnded and Cancelled: why the machine stopped.
  StopReason reason = StopReason::StopRequested;
};

// Prints "thrice: gdb: listening on HOST:PORT" on err once the socket is
// open (with the port the system chose for port 0), then serves one
// connection. When the session ends the machine holds no breakpoint or
// watchpoint of the debugger and stores to `options.sink` again; after
// Detached the caller runs it on to its limits. A debugger the stub drops
// (it stopped reading, or flooded the stub) gets one line on err saying
// why, and the session ends as Disconnected.
GdbOutcome run_gdb_session(Machine& machine, const GdbOptions& options, std::ostream& err);

}  // namespace thrice
