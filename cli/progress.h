// A one-line progress report for long runs: shown only when enabled (the
// tool enables it on a terminal) and the work has already taken a second,
// redrawn at most ten times a second, and erased at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace thrice {

// "123,456 lines  1.2 M lines/s"; with a known total (not 0),
// "123,456 of 1,000,000 lines  12.3%  1.2 M lines/s  1 min 12 s left".
std::string format_progress(std::uint64_t lines, double lines_per_second, std::uint64_t total = 0);

class Progress {
 public:
  // A monotonic clock; tests give a fake one.
  using Clock = std::function<std::chrono::nanoseconds()>;

  static constexpr std::chrono::milliseconds kFirstShown{1000};
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // Reports nothing at all unless `enabled`. The run starts now.
  Progress(std::ostream& out, bool enabled, Clock clock = steady_clock_now);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The lines the whole work will take, when known: the line then shows
  // it, the share done and the time left.
  void set_total(std::uint64_t lines) { total_ = lines; }

  // Called just before the line is drawn where none is shown: a caller
  // that shares the terminal may end a line of its own first.
  void set_before_draw(std::function<void()> hook) { before_draw_ = std::move(hook); }

  // Reports that `lines` are done; cheap enough to call per chunk of work.
  void update(std::uint64_t lines);

  // Erases the line if one is shown; a later update draws it again.
  void finish();

  static std::chrono::nanoseconds steady_clock_now();

 private:
  std::ostream& out_;
  bool enabled_;
  Clock clock_;
  std::chrono::nanoseconds start_;
  std::chrono::nanoseconds last_drawn_{};
  std::size_t shown_width_ = 0;  // 0 while nothing is on the line
  std::uint64_t total_ = 0;      // 0: not known
  std::function<void()> before_draw_;
};

}  // namespace thrice
