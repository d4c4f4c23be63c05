/*
 * Turns SIGINT, SIGTERM and an elapsed time limit into one stop request. The signal handler and
 * the deadline both go through request_stop, which stores the reason and raises the flag a run
 * polls. Nothing here resets either, so a stop lasts as long as the process.
 */
#include "signals.h"

#include <chrono>

namespace thrice {

namespace {

std::atomic<bool> g_stop{false};
std::atomic<OutsideStop> g_outside{OutsideStop::None};

void request_stop(OutsideStop why) {
  OutsideStop none = OutsideStop::None;
  // Succeeds only while the reason is None, so the first stop wins: a Ctrl-C after the time limit
  // leaves Time and exit status 0. Storing it before the flag means whoever sees the flag finds a
  // reason.
  g_outside.compare_exchange_strong(none, why);
  g_stop.store(true);
}

extern "C" void on_stop_signal(int number) {
  request_stop(number == SIGTERM ? OutsideStop::Terminate : OutsideStop::Interrupt);
}

}  // namespace

const std::atomic<bool>& stop_flag() { return g_stop; }
OutsideStop outside_stop() { return g_outside.load(); }

int outside_stop_status(OutsideStop why) {
  switch (why) {
    case OutsideStop::Interrupt: return 128 + SIGINT;
    case OutsideStop::Terminate: return 128 + SIGTERM;
    case OutsideStop::None:
    case OutsideStop::Time: return 0;
  }
  return 0;
}

void install_stop_handlers() {
  struct sigaction action{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool signalled() {
  const OutsideStop why = g_outside.load();
  return why == OutsideStop::Interrupt || why == OutsideStop::Terminate;
}

Deadline::Deadline(std::optional<double> limit) {
  if (!limit) return;
  const double seconds = *limit;
  if (seconds <= 0) {
    request_stop(OutsideStop::Time);
    return;
  }
  // The wait converts to the clock's 64-bit nanoseconds, which end after
  // about 292 years; a longer limit is no limit.
  constexpr double kLongest = 1e9;
  if (seconds > kLongest) return;
  thread_ = std::thread([this, seconds] {
    std::unique_lock lock(mutex_);
    // The predicate catches a done_ set before the wait began; false means time ran out first.
    if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
      request_stop(OutsideStop::Time);
    }
  });
}

Deadline::~Deadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
  // Without a started thread, as with no limit, join would throw.
  if (thread_.joinable()) thread_.join();
}

void ignore_broken_pipes() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace thrice
