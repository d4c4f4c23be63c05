// The progress line, driven by a fake clock.
#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

namespace thrice {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The callable from clock() captures this, so a FakeClock must outlive the Progress that holds it
// and stay at the same address; the tests declare it first. Time moves only when a test adds to
// now.
struct FakeClock {
  nanoseconds now{seconds(5000)};
  Progress::Clock clock() {
    return [this] { return now; };
  }
};

// Counts carriage returns, not lines shown: a drawn line begins with one, and erasing it writes
// two more.
std::size_t draws(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
}

TEST(Progress, FormatsCountAndRate) {
  struct Case {
    std::uint64_t lines;
    double rate;
    const char* text;
  };
  const Case kCases[] = {
      {0, 0, "0 lines  0 lines/s"},
      {999, 999.4, "999 lines  999 lines/s"},
      {1000, 1000, "1,000 lines  1.0 k lines/s"},
      {123456, 1.2e6, "123,456 lines  1.2 M lines/s"},
      {12345678901, 12345.6, "12,345,678,901 lines  12.3 k lines/s"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(format_progress(c.lines, c.rate), c.text);
  }
}

// With a known total the line shows it, the share done and the time left
// at the current rate; a run past its total (or at rate 0) never shows a
// negative or an endless time.
TEST(Progress, WithATotalShowsTheShareAndTheTimeLeft) {
  struct Case {
    std::uint64_t lines, total;
    double rate;
    const char* text;
  };
  // In the first row 29,331,509 lines remain, which at 142,000 a second is about 206.6 s, shown as
  // 3 min 27 s. In the third, 9,995 s is 2 h 46 min 35 s, and the seconds are dropped once hours
  // appear. Past the total the share stays at 100.0%, and rate 0 leaves the time out.
  const Case kCases[] = {
      {668491, 30000000, 142000, "668,491 of 30,000,000 lines  2.2%  142.0 k lines/s  3 min 27 s left"},
      {1, 10, 1, "1 of 10 lines  10.0%  1 lines/s  9 s left"},
      {500, 1000000, 100, "500 of 1,000,000 lines  0.1%  100 lines/s  2 h 46 min left"},
      {10, 10, 5, "10 of 10 lines  100.0%  5 lines/s  0 s left"},
      {12, 10, 5, "12 of 10 lines  100.0%  5 lines/s  0 s left"},
      {0, 10, 0, "0 of 10 lines  0.0%  0 lines/s"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(format_progress(c.lines, c.rate, c.total), c.text);
  }
  FakeClock fake;
  std::ostringstream out;
  Progress progress(out, true, fake.clock());
  progress.set_total(4000);
  fake.now += seconds(2);
  // 1,000 lines in 2 s give 500 lines/s, so the remaining 3,000 need 6 s.
  progress.update(1000);
  EXPECT_EQ(out.str(), "\r1,000 of 4,000 lines  25.0%  500 lines/s  6 s left");
}

TEST(Progress, ShowsNothingWhenDisabled) {
  FakeClock fake;
  std::ostringstream out;
  {
    // The inner scope destroys the Progress before the check, so output from its destructor would
    // be caught too.
    Progress progress(out, false, fake.clock());
    for (int i = 1; i <= 100; ++i) {
      fake.now += milliseconds(500);
      progress.update(i * 1000);
    }
    progress.finish();
  }
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, FirstLineOnlyAfterOneSecond) {
  FakeClock fake;
  std::ostringstream out;
  Progress progress(out, true, fake.clock());
  fake.now += milliseconds(999);
  progress.update(999);
  EXPECT_EQ(out.str(), "");
  // This reaches exactly 1,000 ms, so the limit itself already counts as due.
  fake.now += milliseconds(1);
  progress.update(2'000'000);
  EXPECT_EQ(out.str(), "\r2,000,000 lines  2.0 M lines/s");
}

TEST(Progress, ShortWorkLeavesNoTrace) {
  FakeClock fake;
  std::ostringstream out;
  {
    Progress progress(out, true, fake.clock());
    fake.now += milliseconds(300);
    progress.update(10);
  }
  EXPECT_EQ(out.str(), "");
}

TEST(Progress, RedrawsAtMostTenTimesASecond) {
  FakeClock fake;
  std::ostringstream out;
  Progress progress(out, true, fake.clock());
  fake.now += seconds(1);
  // Updates fall at 0 to 1,999 ms after the first second; one draw per 100 ms makes 20, and the
  // bounds allow one either way.
  for (int i = 0; i < 2000; ++i) {  // two seconds in 1 ms steps
    progress.update(i);
    fake.now += milliseconds(1);
  }
  EXPECT_GE(draws(out.str()), 19u);
  EXPECT_LE(draws(out.str()), 21u);
}

TEST(Progress, FinishErasesTheLine) {
  FakeClock fake;
  std::ostringstream out;
  Progress progress(out, true, fake.clock());
  fake.now += seconds(2);
  progress.update(4000);
  // Only the length matters here: it equals that of the line drawn, and finish() must write that
  // many blanks.
  const std::string shown = "2,000 lines  2.0 k lines/s";
  ASSERT_EQ(out.str(), "\r4,000 lines  2.0 k lines/s");
  progress.finish();
  EXPECT_EQ(out.str(), "\r4,000 lines  2.0 k lines/s\r" +
                           std::string(shown.size(), ' ') + "\r");
  progress.finish();  // once only
  // One return from the draw and two from the first finish(); the second adds none.
  EXPECT_EQ(draws(out.str()), 3u);
}

TEST(Progress, AShorterLineCoversTheLongerOne) {
  FakeClock fake;
  std::ostringstream out;
  Progress progress(out, true, fake.clock());
  fake.now += seconds(1);
  progress.update(1'500'000);  // "1,500,000 lines  1.5 M lines/s"
  // Empties the captured text only; the Progress still knows how wide its last line was.
  out.str("");
  fake.now += seconds(9999);
  progress.update(1'500'000);  // "1,500,000 lines  150 lines/s"
  // 1,500,000 lines over 10,000 s is 150 lines/s, two characters shorter than before, hence two
  // trailing blanks.
  EXPECT_EQ(out.str(), "\r1,500,000 lines  150 lines/s  ");
}

}  // namespace
}  // namespace thrice
