/*
 * Serves one debugger connection from listening to the end of the session and turns the result
 * into an outcome for the caller. The endpoint is parsed and opened first, and a failure there
 * returns with ok still false and the error printed. After that the stub drives the machine
 * through a target that carries the run's sink, limits and observer.
 */
#include "gdb_session.h"

#include "thrice/machine_target.h"

namespace thrice {

GdbOutcome run_gdb_session(Machine& machine, const GdbOptions& options, std::ostream& err) {
  GdbOutcome outcome;
  std::string error;
  const auto endpoint = parse_endpoint(options.endpoint, &error);
  if (!endpoint) {
    err << "thrice: --gdb: " << error << std::endl;
    return outcome;
  }
  auto listener = listen_endpoint(*endpoint, &error);
  if (!listener) {
    err << "thrice: --gdb: " << error << std::endl;
    return outcome;
  }
  err << "thrice: gdb: listening on " << listener->address << std::endl;

  const UniqueFd connection = accept_connection(*listener, options.limits.stop, &error);
  listener.reset();  // one debugger per run
  if (!connection) {
    // No connection and no error text means the stop flag ended the wait, which counts as a
    // cancelled session, not a failure.
    if (!error.empty()) {
      err << "thrice: --gdb: " << error << std::endl;
      return outcome;
    }
    outcome.ok = true;
    outcome.end = SessionEnd::Cancelled;
    return outcome;
  }

  MachineTarget target(machine, options.sink, options.limits, options.observer);
  GdbStubOptions stub_options;
  stub_options.stop = options.limits.stop;
  GdbStub stub(connection.get(), target, stub_options);
  outcome.ok = true;
  outcome.end = stub.serve();
  if (outcome.end == SessionEnd::Dropped) {
    // The run ends as when the debugger leaves, with the reason said once.
    err << "thrice: gdb: " << peer_address(connection.get()) << ": " << stub.drop_reason()
        << "; closed the connection" << std::endl;
    outcome.end = SessionEnd::Disconnected;
  }
  outcome.reason = outcome.end == SessionEnd::TargetEnded ? target.end_reason() : StopReason::StopRequested;
  return outcome;
}

}  // namespace thrice
