// The number line and the stream from reset, one table of cases run against
// both places that produce them: the host's expected stream (render and
// ExpectedStream) and the built image on the board (print_number_line
// called on its own, and the run from reset). Each is compared byte for
// byte with the model in support/, which shares no code with either.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_board.h"
#include "support/number_lines.h"
#include "support/paths.h"
#include "thrice/expect.h"

namespace thrice {
namespace {

using namespace std::string_literals;
using test::model_number_line;
using test::same_bytes;
using test::without_nuls;

// Where number lines come from.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The bytes of the number line for `value`.
  virtual std::string line(std::uint32_t value) = 0;
  // The stream from reset up to and including its `lines`-th LF.
  virtual std::string stream(std::size_t lines) = 0;
};

class HostSource final : public LineSource {
 public:
  std::string line(std::uint32_t value) override { return render_number_line(value); }
  std::string stream(std::size_t lines) override {
    ExpectedStream expected;
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) expected.next_line(out);
    return out;
  }
};

class BoardSource final : public LineSource {
 public:
  std::string line(std::uint32_t value) override {
    const test::RoutineCaller::Call call = caller_.call("print_number_line", value);
    EXPECT_EQ(call.console, "") << "print_number_line(" << value << ") wrote to the console";
    return call.message;
  }
  std::string stream(std::size_t lines) override {
    auto machine = test::boot();
    test::Recorder recorder(*machine, lines);
    EXPECT_TRUE(test::run_lines(*machine, recorder, 1'000 * lines));
    return recorder.message;
  }

 private:
  test::RoutineCaller caller_;
};

enum class Source { kHost, kBoard };

void PrintTo(Source source, std::ostream* out) { *out << (source == Source::kHost ? "host" : "board"); }

class NumberLines : public testing::TestWithParam<Source> {
 protected:
  void SetUp() override {
    if (GetParam() == Source::kHost) {
      source_ = std::make_unique<HostSource>();
      return;
    }
    if (test::demo_image() == nullptr) GTEST_SKIP() << "no image at " << test::image_path();
    source_ = std::make_unique<BoardSource>();
  }

  std::string line(std::uint32_t value) { return source_->line(value); }
  std::string stream(std::size_t lines) { return source_->stream(lines); }

  // Every value compared with the model, and no two spaces in a row.
  void expect_model_lines(const std::vector<std::uint32_t>& values) {
    for (std::uint32_t value : values) {
      const std::string got = line(value);
      ASSERT_TRUE(same_bytes(got, model_number_line(value))) << "value " << value;
      ASSERT_EQ(without_nuls(got).find("  "), std::string::npos) << value;
    }
  }

 private:
  std::unique_ptr<LineSource> source_;
};

INSTANTIATE_TEST_SUITE_P(HostAndBoard, NumberLines, testing::Values(Source::kHost, Source::kBoard),
                         [](const testing::TestParamInfo<Source>& info) {
                           return info.param == Source::kHost ? "Host" : "Board";
                         });

// --- The stream from reset ---------------------------------------------------

TEST_P(NumberLines, StreamBeginsWithTheBannerAndItsFraming) {
  const std::string want =
      "Mult by 3\r\n\0"
      "0000000003\0: \0three\0\r\n"
      "0000000009\0: \0nine\0\r\n"s;
  EXPECT_TRUE(same_bytes(stream(3), want));
}

TEST_P(NumberLines, StreamFirstLinesReadAsText) {
  const auto want = test::first_stream_lines();
  const std::vector<std::string> lines = test::split_lines(without_nuls(stream(want.size())));
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
}

TEST_P(NumberLines, StreamShowsTheTwentiethPowerAndWrapsModuloTwoToThe32After) {
  // Line 1 is the banner, so number line k is line k + 1.
  const char* const kWant[] = {
      "3486784401: three billion four hundred eighty six million seven hundred eighty four thousand four hundred "
      "one\r\n",
      "1870418611: one billion eight hundred seventy million four hundred eighteen thousand six hundred eleven\r\n",
      "1316288537: one billion three hundred sixteen million two hundred eighty eight thousand five hundred thirty "
      "seven\r\n",
      "3948865611: three billion nine hundred forty eight million eight hundred sixty five thousand six hundred "
      "eleven\r\n",
      "3256662241: three billion two hundred fifty six million six hundred sixty two thousand two hundred forty "
      "one\r\n",
  };
  constexpr std::size_t kLines = 30;
  const std::vector<std::string> lines = test::split_lines(without_nuls(stream(kLines)));
  ASSERT_EQ(lines.size(), kLines);
  for (std::size_t i = 0; i < std::size(kWant); ++i) EXPECT_EQ(lines[20 + i], kWant[i]) << "number line " << 20 + i;
}

TEST_P(NumberLines, StreamMatchesTheModelForManyLines) {
  constexpr std::size_t kNumberLines = 200'000;
  const std::string got = stream(kNumberLines + 1);
  ASSERT_TRUE(same_bytes(got, test::model_stream(kNumberLines)));
  for (const std::string& text : test::split_lines(without_nuls(got))) {
    ASSERT_EQ(text.find("  "), std::string::npos) << text;
  }
}

// --- One line for any value --------------------------------------------------

TEST_P(NumberLines, ByteExactLineFor27) {
  const std::string want = "0000000027\0: \0twenty\0 seven\0\r\n"s;
  EXPECT_TRUE(same_bytes(line(27), want));
  EXPECT_EQ(model_number_line(27), want);
}

TEST_P(NumberLines, ExampleValues) {
  for (const test::ExampleLine& c : test::example_lines()) {
    const std::string got = line(c.value);
    EXPECT_EQ(without_nuls(got), c.text) << c.value;
    EXPECT_EQ(without_nuls(model_number_line(c.value)), c.text) << c.value;
    EXPECT_TRUE(same_bytes(got, model_number_line(c.value))) << c.value;
  }
}

TEST_P(NumberLines, ZeroPutsOnlyTheEmptyWordsFraming) {
  // The ten zeros, ": ", the empty word's 0x00 and CR LF, nothing else.
  EXPECT_TRUE(same_bytes(line(0), "0000000000\0: \0\0\r\n"s));
}

TEST_P(NumberLines, RoundValuesEndInASpace) {
  for (std::uint32_t value : {100u, 1000u, 20000u, 100000u, 1000000u, 20000000u, 100000000u, 1000000000u}) {
    const std::string text = without_nuls(line(value));
    EXPECT_TRUE(text.ends_with(" \r\n")) << test::printable(text);
  }
}

TEST_P(NumberLines, TeensInTheMillionsAndThousandsAreOneWord) {
  struct Teen {
    std::uint32_t value;
    const char* words;
  };
  const Teen kTeens[] = {
      {10000000, "ten million "},
      {15000000, "fifteen million "},
      {19999999, "nineteen million nine hundred ninety nine thousand nine hundred ninety nine"},
      {110000, "one hundred ten thousand "},
      {112345, "one hundred twelve thousand three hundred forty five"},
      {13013, "thirteen thousand thirteen"},
  };
  for (const Teen& t : kTeens) {
    EXPECT_EQ(without_nuls(line(t.value)).substr(12), t.words + "\r\n"s) << t.value;
  }
}

TEST_P(NumberLines, BillionsNameOneToFour) {
  struct Big {
    std::uint32_t value;
    const char* billions;
  };
  const Big kBig[] = {{1000000000u, "one"},   {1999999999u, "one"},  {2000000000u, "two"},
                      {3141592653u, "three"}, {4000000000u, "four"}, {4294967295u, "four"}};
  for (const Big& b : kBig) {
    const std::string words = without_nuls(line(b.value)).substr(12);
    EXPECT_TRUE(words.starts_with(b.billions + " billion "s)) << words;
  }
}

TEST_P(NumberLines, MatchesTheModelAtGroupEdges) {
  std::vector<std::uint32_t> values;
  // Every group edge: each power of ten times the first and last of each
  // run of units, teens, tens and hundreds, and the values next to it.
  const std::uint64_t kMultipliers[] = {1, 2, 9, 10, 11, 19, 20, 21, 99, 100, 101, 110, 119, 999};
  for (std::uint64_t scale = 1; scale <= 1'000'000'000; scale *= 10) {
    for (std::uint64_t m : kMultipliers) {
      for (std::uint64_t v : {m * scale - 1, m * scale, m * scale + 1}) {
        if (v <= 0xFFFF'FFFFu) values.push_back(static_cast<std::uint32_t>(v));
      }
    }
  }
  // Each side of the points where "million " and "thousand " follow a
  // hundreds or tens word of their own group, or do not.
  for (std::uint64_t high : {1u, 10u, 19u, 20u, 99u, 100u, 101u, 110u, 119u, 120u, 999u, 1000u, 4294u}) {
    for (std::uint64_t low : {0u, 1u, 19u, 20u, 999u, 1000u, 999'999u}) {
      for (std::uint64_t v : {high * 1'000'000 + low, high * 1'000 + low % 1'000}) {
        if (v <= 0xFFFF'FFFFu) values.push_back(static_cast<std::uint32_t>(v));
      }
    }
  }
  values.push_back(0xFFFF'FFFFu);
  expect_model_lines(values);
}

TEST_P(NumberLines, MatchesTheModelAcrossTheRange) {
  std::vector<std::uint32_t> values;
  std::uint32_t value = 0;
  for (int i = 0; i < 100'000; ++i) {
    values.push_back(value);
    value += 42'949'673;  // about 2^32 / 100, odd
    value ^= static_cast<std::uint32_t>(i);
  }
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1664525u + 1013904223u;
    values.push_back(x);
  }
  expect_model_lines(values);
}

}  // namespace
}  // namespace thrice
