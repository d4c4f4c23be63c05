// Stopping a run from outside the machine: Ctrl-C, SIGTERM and the
// wall-time limit all set one stop flag, which the machine polls.
#pragma once

#include <atomic>
#include <signal.h>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace thrice {

// Why a run was told to stop from outside the machine.
enum class OutsideStop { None, Interrupt, Terminate, Time };

// The flag a run polls; set by the handlers and the deadline below.
const std::atomic<bool>& stop_flag();
OutsideStop outside_stop();

// The exit status for a run ended by `why`: 130 after Ctrl-C, 143 after
// SIGTERM (128 plus the signal's number, as a shell reports a death by that
// signal), 0 otherwise.
int outside_stop_status(OutsideStop why);

// Catches SIGINT and SIGTERM for the whole process, so that a stop that
// comes at any moment, even while the options are parsed or the image is
// loaded, sets the flag instead of killing the process: every command
// then ends cleanly, with every stored byte written and one line saying
// why. Installed first thing in main.
void install_stop_handlers();

// True once SIGINT or SIGTERM arrived (not the wall-time limit).
bool signalled();

// Sets the stop flag once `seconds` of wall time have passed; a limit of 0
// has passed before the run starts, and no limit never passes.
class Deadline {
 public:
  explicit Deadline(std::optional<double> seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// SIGPIPE ignored for the whole process: a reader that closes the pipe on
// stdout shows as EPIPE on the next write, which ends the command quietly.
void ignore_broken_pipes();

}  // namespace thrice
