#include "thrice/progress.h"

#include <cstdio>

namespace thrice {

std::string format_progress(std::uint64_t lines, double lines_per_second) {
  const std::string digits = std::to_string(lines);
  std::string count;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) count += ',';
    count += digits[i];
  }

  char rate[32];
  if (lines_per_second >= 1e6) {
    std::snprintf(rate, sizeof rate, "%.1f M", lines_per_second / 1e6);
  } else if (lines_per_second >= 1e3) {
    std::snprintf(rate, sizeof rate, "%.1f k", lines_per_second / 1e3);
  } else {
    std::snprintf(rate, sizeof rate, "%.0f", lines_per_second);
  }
  return count + " lines  " + rate + " lines/s";
}

std::chrono::nanoseconds Progress::steady_clock_now() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

Progress::Progress(std::ostream& out, bool enabled, Clock clock)
    : out_(out), enabled_(enabled), clock_(std::move(clock)) {
  if (enabled_) start_ = clock_();
}

Progress::~Progress() { finish(); }

void Progress::update(std::uint64_t lines) {
  if (!enabled_) return;
  const std::chrono::nanoseconds now = clock_();
  const std::chrono::nanoseconds elapsed = now - start_;
  if (elapsed < kFirstShown) return;
  if (shown_width_ > 0 && now - last_drawn_ < kRedrawInterval) return;

  const double seconds = std::chrono::duration<double>(elapsed).count();
  std::string text = format_progress(lines, lines / seconds);
  const std::size_t width = text.size();
  // A shorter line must blank out the tail of the longer one before it.
  if (width < shown_width_) text.append(shown_width_ - width, ' ');
  out_ << '\r' << text << std::flush;
  shown_width_ = width;
  last_drawn_ = now;
}

void Progress::finish() {
  // Makes a second call harmless, such as the destructor's after an explicit finish().
  if (shown_width_ == 0) return;
  out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

}  // namespace thrice
