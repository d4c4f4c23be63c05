#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace thrice {

namespace {

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// A time left, to the second: "42 s", "3 min 05 s", "2 h 07 min".
std::string duration_text(double seconds) {
  const auto s = static_cast<std::uint64_t>(seconds + 0.5);
  char text[48];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(s));
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu h %02llu min", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60));
  }
  return text;
}

}  // namespace

std::string format_progress(std::uint64_t lines, double lines_per_second, std::uint64_t total) {
  std::string count = grouped(lines);
  if (total != 0) count += " of " + grouped(total);

  char rate[32];
  if (lines_per_second >= 1e6) {
    std::snprintf(rate, sizeof rate, "%.1f M", lines_per_second / 1e6);
  } else if (lines_per_second >= 1e3) {
    std::snprintf(rate, sizeof rate, "%.1f k", lines_per_second / 1e3);
  } else {
    std::snprintf(rate, sizeof rate, "%.0f", lines_per_second);
  }
  if (total == 0) return count + " lines  " + rate + " lines/s";
  const std::uint64_t done = std::min(lines, total);
  char share[16];
  std::snprintf(share, sizeof share, "%.1f%%", 100.0 * static_cast<double>(done) / static_cast<double>(total));
  std::string text = count + " lines  " + share + "  " + rate + " lines/s";
  if (lines_per_second > 0) text += "  " + duration_text(static_cast<double>(total - done) / lines_per_second) + " left";
  return text;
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
  std::string text = format_progress(lines, lines / seconds, total_);
  const std::size_t width = text.size();
  // A shorter line must blank out the tail of the longer one before it.
  if (width < shown_width_) text.append(shown_width_ - width, ' ');
  if (shown_width_ == 0 && before_draw_) before_draw_();
  out_ << '\r' << text << std::flush;
  shown_width_ = width;
  last_drawn_ = now;
}

void Progress::finish() {
  if (shown_width_ == 0) return;
  out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

}  // namespace thrice
