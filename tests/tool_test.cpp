// The `thrice` tool end to end: each subcommand run as a separate process on
// the built image, its stdout, stderr, files and exit status checked.
//
// tests/fixtures/trace_first40.txt is the trace of the first 40 instructions
// from reset. It was written by the tool once and then checked by hand, line
// by line, against `mips-linux-gnu-objdump -d -M no-aliases` of the image,
// its symbols (`mips-linux-gnu-nm`) and what each instruction must do:
//   1-6    reset_entry sets gp = 0, the stack pointer to the top of RAM and
//          t0/t1 to the symbols bss_start and bss_end;
//   7-26   the branch to the loop test, then four turns of the zeroing loop,
//          each `sw zero` storing the next word of that region, every branch
//          followed by its delay slot (the nop) in count order and the last
//          `bne` falling through once t0 == t1;
//   27-28  `jal main` sets ra to idle_loop, its delay slot runs, and
//          execution goes on at main;
//   29-35  main makes its 24-byte frame, saves s0 and ra (idle_loop), points
//          a0 at the banner (its symbol in .rodata, which holds
//          "Mult by 3\r\n"), calls msg_puts and sets s0 = 3 in the call's
//          delay slot;
//   36-40  msg_puts finds the banner word-aligned (t0 = 0), so the branch to
//          the byte loop falls through; its delay slot loads 'M', the word
//          loop loads 'u' and tests 'M'.
// The exception trace below was checked the same way: the request made at
// count 47 interrupts instruction 48, the delay slot of the `beq` that
// tests the fourth byte of msg_puts's first word, so EPC names the branch
// and Cause has BD set and ExcCode 0; the handler's first four instructions
// follow.
// The addresses themselves are in the fixtures, not here: both depend on the
// image's exact code and layout, and after a change to the image they are to
// be written anew and checked again the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"
#include "stats.h"
#include "support/elf_builder.h"
#include "support/files.h"
#include "support/memory_images.h"
#include "support/number_lines.h"
#include "support/paths.h"
#include "support/process.h"
#include "thrice/board.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ProcessResult;

// --- Helpers -----------------------------------------------------------------

using test::read_file;
using test::write_file;

struct Invocation {
  std::vector<std::string> argv;
  ProcessResult result;
  std::string describe() const { return test::describe(argv, result); }
};

Invocation thrice_tool(std::vector<std::string> args, std::string input = {}) {
  args.insert(args.begin(), test::tool_path());
  test::ProcessOptions options;
  options.input = std::move(input);
  Invocation run{args, {}};
  run.result = test::run_process(args, options);
  return run;
}

using test::first_lines;
using test::without_nuls;

// The value of a top-level key of the tool's statistics JSON: a number, a
// quoted string (returned without its quotes) or an object (returned whole).
std::optional<std::string> json_value(const std::string& json, std::string_view key) {
  const std::string marker = std::string("\"").append(key).append("\": ");
  const std::size_t at = json.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + marker.size();
  if (json[begin] == '"') return json.substr(begin + 1, json.find('"', begin + 1) - begin - 1);
  if (json[begin] == '{') return json.substr(begin, json.find('}', begin) - begin + 1);
  return json.substr(begin, json.find_first_of(",}\n", begin) - begin);
}

std::uint64_t json_count(const std::string& json, std::string_view key) {
  const auto value = json_value(json, key);
  EXPECT_TRUE(value) << "no \"" << key << "\" in " << json;
  return value ? std::stoull(*value) : 0;
}

using test::be32;
using test::put_be32;

// The stop report that ends every run on stderr.
std::string stop_line(const std::string& err) {
  const std::size_t at = err.rfind("thrice: stopped: ");
  return at == std::string::npos ? std::string() : err.substr(at);
}

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test::tool_path())) GTEST_SKIP() << "no tool at " << test::tool_path();
    if (!fs::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
    std::string pattern = (fs::temp_directory_path() / "thrice-tool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path file(const std::string& name) const { return dir_ / name; }
  static std::string image() { return test::image_path(); }

  fs::path dir_;
};

// The banner and the first 2,000 number lines as `thrice run` writes them
// raw, shared by the tests that need a capture.
constexpr std::uint64_t kCaptureLines = 2'001;

const std::string& shared_capture() {
  static const std::string bytes = [] {
    const Invocation run =
        thrice_tool({"run", test::image_path(), "--lines", std::to_string(kCaptureLines), "--format", "raw", "-q"});
    EXPECT_TRUE(run.result.exited(0)) << run.describe();
    return run.result.out;
  }();
  return bytes;
}

// Whether `out` is the start of the raw stream, by `thrice expect`, which
// agrees with the run (ToolStreams.AgreeWithTheRunOverHundredThousandLines).
testing::AssertionResult starts_the_stream(const std::string& out) {
  const auto lines = std::count(out.begin(), out.end(), '\n') + 1;
  const Invocation expect = thrice_tool({"expect", "--lines", std::to_string(lines), "--format", "raw"});
  if (!expect.result.exited(0)) return testing::AssertionFailure() << expect.describe();
  if (expect.result.out.compare(0, out.size(), out) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the output (" << out.size() << " bytes) is not the start of the stream";
}

const char kNineLines[] =
    "Mult by 3\r\n"
    "0000000003: three\r\n"
    "0000000009: nine\r\n"
    "0000000027: twenty seven\r\n"
    "0000000081: eighty one\r\n"
    "0000000243: two hundred forty three\r\n"
    "0000000729: seven hundred twenty nine\r\n"
    "0000002187: two thousand one hundred eighty seven\r\n"
    "0000006561: six thousand five hundred sixty one\r\n";

// --- run ---------------------------------------------------------------------

using ToolRun = Tool;

TEST_F(ToolRun, LinesAsTextAndTheStopReport) {
  const Invocation run = thrice_tool({"run", image(), "--lines", "9"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_EQ(run.result.out, kNineLines);
  EXPECT_TRUE(std::regex_match(run.result.err, std::regex("thrice: stopped: line limit \\(9 lines\\) after [0-9]+ "
                                                          "instructions\n")))
      << run.result.err;
}

// Counts are decimal or 0x hexadecimal, as the help says: a leading zero
// does not make a number octal.
TEST_F(ToolRun, CountsAreDecimalOrHexadecimal) {
  for (const char* lines : {"010", "0xa", "10"}) {
    const Invocation run = thrice_tool({"run", image(), "--lines", lines, "-q"});
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_EQ(std::count(run.result.out.begin(), run.result.out.end(), '\n'), 10) << lines;
  }
}

TEST_F(ToolRun, EachFormatOfTheFirstThreeLines) {
  struct Case {
    const char* format;
    std::string out;
  };
  const Case kCases[] = {
      {"text", "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n"},
      {"raw", "Mult by 3\r\n\0" "0000000003\0: \0three\0\r\n0000000009\0: \0nine\0\r\n"s},
      {"escaped", "Mult by 3\\r\n\\x000000000003\\x00: \\x00three\\x00\\r\n0000000009\\x00: \\x00nine\\x00\\r\n"},
  };
  for (const Case& c : kCases) {
    const Invocation run = thrice_tool({"run", image(), "--lines", "3", "--format", c.format, "-q"});
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_EQ(run.result.out, c.out) << c.format;
    EXPECT_EQ(run.result.err, "") << "-q leaves stderr empty";
  }
}

TEST_F(ToolRun, InstructionLimitStopsAtThatCount) {
  std::size_t previous = 0;
  for (std::uint64_t n : {1u, 40u, 1000u, 5000u}) {
    const std::string json = file("stats.json").string();
    const Invocation run = thrice_tool(
        {"run", image(), "--instructions", std::to_string(n), "--format", "raw", "--stats-json", json});
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    const std::string unit = n == 1 ? "instruction" : "instructions";
    EXPECT_EQ(stop_line(run.result.err), "thrice: stopped: instruction limit after " + std::to_string(n) + " " + unit + "\n");
    const std::string stats = read_file(json);
    EXPECT_EQ(json_count(stats, "instructions"), n);
    EXPECT_EQ(json_count(stats, "message_bytes"), run.result.out.size());
    // What the first n instructions stored: the start of the stream.
    EXPECT_EQ(run.result.out, shared_capture().substr(0, run.result.out.size()));
    EXPECT_GE(run.result.out.size(), previous);
    previous = run.result.out.size();
  }
  EXPECT_GT(previous, 100u);
}

// A limit of 0 is a limit, reached before the first instruction: run writes
// what expect writes for 0 lines, nothing.
TEST_F(ToolRun, ZeroLimitsStopBeforeTheFirstInstruction) {
  const Invocation expect = thrice_tool({"expect", "--lines", "0", "--format", "raw"});
  ASSERT_TRUE(expect.result.exited(0)) << expect.describe();
  EXPECT_EQ(expect.result.out, "");
  for (const char* option : {"--lines", "--instructions", "--console-bytes", "--events", "--seconds"}) {
    const Invocation run = thrice_tool({"run", image(), option, "0", "--format", "raw"});
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_EQ(run.result.out, expect.result.out) << option;
    EXPECT_NE(stop_line(run.result.err).find("after 0 instructions"), std::string::npos) << run.describe();
  }
}

TEST_F(ToolRun, ReportsWhyItStopped) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case kCases[] = {
      {{"--lines", "1"}, "line limit \\(1 line\\)"},
      {{"--lines", "2"}, "line limit \\(2 lines\\)"},
      {{"--instructions", "77"}, "instruction limit"},
      {{"--console-bytes", "3", "--tick", "97", "--status", "1", "--console", "/dev/null"},
       "console limit \\(3 bytes\\)"},
      {{"--seconds", "0.05"}, "time limit"},
  };
  // A time limit, like a signal, also tells how many lines were done.
  const std::string lines_done = "( and [0-9]+ lines?)?";
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"run", image(), "--format", "raw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation run = thrice_tool(args);
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_TRUE(std::regex_match(stop_line(run.result.err),
                                 std::regex("thrice: stopped: "s + c.reason + " after [0-9]+ instructions?" + lines_done + "\n")))
        << run.describe();
    // Whatever the limit, the output is the start of the stream.
    EXPECT_TRUE(starts_the_stream(run.result.out)) << run.describe();
  }
}

// A console byte that cannot be written fails the run, also when the run
// stops at its instruction limit before the buffered bytes are written.
TEST_F(ToolRun, AFailedWriteIsAnOutputErrorWhateverStopsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* limit : {"--instructions", "--lines"}) {
    const Invocation run = thrice_tool({"run", image(), limit, "2000", "--status", "1", "--irq-at", "10", "--console",
                                        "/dev/full"});
    EXPECT_TRUE(run.result.exited(1)) << run.describe();
    EXPECT_TRUE(std::regex_match(stop_line(run.result.err),
                                 std::regex("thrice: stopped: output error after [0-9]+ instructions: /dev/full: "
                                            "No space left on device\n")))
        << run.describe();
  }
}

TEST_F(ToolRun, AnEnormousTimeLimitIsNoLimit) {
  for (const char* seconds : {"1e10", "1e300"}) {
    const Invocation run =
        thrice_tool({"run", image(), "--seconds", seconds, "--instructions", "100000", "--format", "raw", "-q"});
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_TRUE(starts_the_stream(run.result.out)) << run.describe();
    EXPECT_GT(run.result.out.size(), 5000u) << seconds << " stopped the run early";
  }
}

TEST_F(ToolRun, ConsoleFileTakesTheMarks) {
  const fs::path console = file("console.txt");
  const Invocation marked = thrice_tool(
      {"run", image(), "--lines", "9", "--irq-at", "100,2000", "--status", "1", "--console", console.string()});
  ASSERT_TRUE(marked.result.exited(0)) << marked.describe();
  EXPECT_EQ(marked.result.out, kNineLines);
  EXPECT_EQ(read_file(console), "..");
  EXPECT_EQ(marked.result.err, stop_line(marked.result.err)) << "stderr holds the stop report alone";

  const Invocation quiet = thrice_tool({"run", image(), "--lines", "9", "--console", console.string()});
  ASSERT_TRUE(quiet.result.exited(0)) << quiet.describe();
  EXPECT_EQ(read_file(console), "") << "no events, no marks";

  // Without --console the marks share stderr with the stop report, which
  // starts a line of its own; with -q the marks stand alone.
  const Invocation shared = thrice_tool({"run", image(), "--lines", "9", "--irq-at", "100", "--status", "1"});
  ASSERT_TRUE(shared.result.exited(0)) << shared.describe();
  EXPECT_TRUE(shared.result.err.starts_with(".\nthrice: stopped: ")) << shared.result.err;
  const Invocation marks = thrice_tool({"run", image(), "--lines", "9", "--irq-at", "100", "--status", "1", "-q"});
  ASSERT_TRUE(marks.result.exited(0)) << marks.describe();
  EXPECT_EQ(marks.result.err, ".");
}

TEST_F(ToolRun, TicksLeaveTheStreamUnchangedAndMarkEachInterrupt) {
  const Invocation plain = thrice_tool({"run", image(), "--lines", "30", "--format", "raw", "-q"});
  ASSERT_TRUE(plain.result.exited(0)) << plain.describe();
  struct Case {
    const char* status;
    bool marks;
  };
  // Status 0 at reset keeps the interrupt line off: the image never turns
  // it on by itself, so the ticks stay pending and nothing is marked.
  for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
    const fs::path console = file("console.txt");
    const fs::path json = file("stats.json");
    const Invocation ticked = thrice_tool({"run", image(), "--lines", "30", "--format", "raw", "-q", "--tick", "97",
                                           "--status", c.status, "--console", console.string(), "--stats-json",
                                           json.string()});
    ASSERT_TRUE(ticked.result.exited(0)) << ticked.describe();
    EXPECT_EQ(ticked.result.out, plain.result.out);
    const std::string stats = read_file(json);
    const std::string marks = read_file(console);
    EXPECT_EQ(marks.size(), json_count(stats, "interrupts"));
    EXPECT_EQ(marks.find_first_not_of('.'), std::string::npos);
    EXPECT_EQ(json_count(stats, "console_bytes"), marks.size());
    if (c.marks) {
      EXPECT_GT(marks.size(), json_count(stats, "instructions") / 97 / 2);
    } else {
      EXPECT_EQ(marks.size(), 0u);
    }
  }
}

TEST_F(ToolRun, StatisticsJsonHoldsTheCounts) {
  const fs::path json = file("stats.json");
  const Invocation run =
      thrice_tool({"run", image(), "--lines", "9", "--format", "raw", "-q", "--stats-json", json.string()});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  const std::string stats = read_file(json);
  for (const char* key : {"instructions", "message_bytes", "message_lines", "console_bytes", "exceptions",
                          "interrupts", "stop_reason", "host_seconds"}) {
    EXPECT_TRUE(json_value(stats, key)) << key << " missing from " << stats;
  }
  EXPECT_GT(json_count(stats, "instructions"), 1000u);
  EXPECT_EQ(json_count(stats, "message_bytes"), run.result.out.size());
  EXPECT_EQ(json_count(stats, "message_lines"), 9u);
  EXPECT_EQ(json_count(stats, "console_bytes"), 0u);
  EXPECT_EQ(json_count(stats, "interrupts"), 0u);
  EXPECT_EQ(json_value(stats, "stop_reason"), "line limit (9 lines)");
  EXPECT_GE(std::stod(json_value(stats, "host_seconds").value_or("-1")), 0.0);
  const std::string exceptions = json_value(stats, "exceptions").value_or("");
  for (const char* kind : {"Int", "Sys", "Ov", "AdEL"}) EXPECT_EQ(json_count(exceptions, kind), 0u) << kind;
}

TEST_F(ToolRun, StatisticsGiveTheMixCyclesAndInstructionsPerLine) {
  const fs::path json = file("stats.json");
  const Invocation run =
      thrice_tool({"run", image(), "--lines", "9", "--stats", "--stats-json", json.string(), "--console", "/dev/null"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  const std::string stats = read_file(json);
  const std::uint64_t instructions = json_count(stats, "instructions");

  // The mix counts every retired instruction once, by mnemonic.
  const std::string mix = json_value(stats, "mix").value_or("");
  const std::regex entry("\"([a-z0-9]+)\": ([0-9]+)");
  std::uint64_t total = 0, multiplies = 0, divides = 0;
  for (std::sregex_iterator it(mix.begin(), mix.end(), entry), end; it != end; ++it) {
    const std::uint64_t n = std::stoull((*it)[2]);
    total += n;
    if ((*it)[1] == "mult" || (*it)[1] == "multu") multiplies += n;
    if ((*it)[1] == "div" || (*it)[1] == "divu") divides += n;
  }
  EXPECT_EQ(total, instructions) << mix;
  EXPECT_GT(multiplies, 0u) << "format_decimal10 multiplies: " << mix;
  // One cycle each, 12 for a multiply, 35 for a divide.
  const std::uint64_t cycles = instructions + 11 * multiplies + 34 * divides;
  EXPECT_EQ(json_count(stats, "cycles_estimate"), cycles);

  // Eight number lines lie between the banner's LF, stored by the last
  // instruction of a one-line run, and the ninth LF, stored by the last one
  // of this run.
  const Invocation banner = thrice_tool({"run", image(), "--lines", "1", "--stats-json", json.string(), "-q"});
  ASSERT_TRUE(banner.result.exited(0)) << banner.describe();
  const std::uint64_t banner_end = json_count(read_file(json), "instructions");
  const double per_line = std::stod(json_value(stats, "instructions_per_line").value_or("0"));
  EXPECT_DOUBLE_EQ(per_line * 8, static_cast<double>(instructions - banner_end));

  // The summary on stderr gives the same figures.
  EXPECT_NE(run.result.err.find("instructions:   " + std::to_string(instructions) + "\n"), std::string::npos)
      << run.result.err;
  EXPECT_NE(run.result.err.find("cycles (R3000): " + std::to_string(cycles) + "\n"), std::string::npos)
      << run.result.err;
  EXPECT_NE(run.result.err.find(" multu="), std::string::npos) << run.result.err;
}

// The summary is the same on both engines, figure for figure, the mix and
// the cycle estimate included (the translator counts them from its blocks),
// and names the engine that ran; the mix comes most frequent first.
TEST_F(ToolRun, StatisticsAreTheSameOnBothEnginesAndNameTheEngine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"300 lines", {"--lines", "300"}},
      {"a tick", {"--lines", "40", "--tick", "97", "--status", "1"}},
      {"faults", {"--instructions", "30000", "--fault", "RI@500", "--fault", "DBE@7001", "--irq-at", "100,9000", "--status", "1"}},
      {"a recurring fault", {"--fault-at", "Sys@print_number_line", "--instructions", "20000"}},
      {"user mode", {"--lines", "5", "--status", "3"}},
  };
  // The JSON without the lines that may differ: the time and the engine.
  auto figures = [](const std::string& json) {
    std::string out;
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"host_seconds\"") == std::string::npos && line.find("\"engine") == std::string::npos) out += line + '\n';
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts, jsons;
    for (const char* engine : {"interp", "jit"}) {
      const fs::path json = file(std::string("stats-") + engine + ".json");
      std::vector<std::string> args = {"run", image(), "--engine", engine, "--stats", "--stats-json", json.string(),
                                       "-q", "--console", "/dev/null"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Invocation run = thrice_tool(args);
      ASSERT_TRUE(run.result.exited(0)) << run.describe();
      jsons.push_back(read_file(json));
      texts.push_back(run.result.err);
      EXPECT_EQ(json_value(jsons.back(), "engine"), engine);
    }
    EXPECT_EQ(figures(jsons[0]), figures(jsons[1]));
    EXPECT_NE(texts[0].find("\nengine:         interp (--engine interp)\n"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("\nengine:         jit\n"), std::string::npos) << texts[1];
    // Most frequent first, ties by mnemonic.
    std::smatch mix;
    ASSERT_TRUE(std::regex_search(texts[1], mix, std::regex("\nmix:           ((?: [a-z0-9]+=[0-9]+)+)\n"))) << texts[1];
    const std::string entries = mix[1];
    const std::regex entry(" ([a-z0-9]+)=([0-9]+)");
    std::string last_name;
    std::uint64_t last_count = std::numeric_limits<std::uint64_t>::max();
    for (std::sregex_iterator it(entries.begin(), entries.end(), entry), end; it != end; ++it) {
      const std::uint64_t n = std::stoull((*it)[2]);
      EXPECT_TRUE(n < last_count || (n == last_count && (*it)[1].str() > last_name)) << entries;
      last_count = n;
      last_name = (*it)[1];
    }
    // Figures for people: no run of six decimals.
    EXPECT_TRUE(std::regex_search(texts[1], std::regex("\nhost:           [0-9]+(\\.[0-9]{1,3})? m?s, [0-9]+(\\.[0-9])? M instructions/s\n")))
        << texts[1];
    EXPECT_FALSE(std::regex_search(texts[1], std::regex("\\.[0-9]{4}"))) << texts[1];
    // Instructions per line to two places at most, with no trailing zero.
    std::smatch per_line;
    if (std::regex_search(texts[1], per_line, std::regex("\nper line:       ([0-9]+(\\.[0-9]?[1-9])?) instructions\n"))) {
      EXPECT_NEAR(std::stod(per_line[1]), std::stod(json_value(jsons[1], "instructions_per_line").value_or("0")), 0.005);
    } else {
      EXPECT_EQ(json_count(jsons[1], "message_lines"), 1u) << texts[1];
    }
  }
}

// Under a trace the traced instructions run on the interpreter, and the
// summary says so.
TEST_F(ToolRun, StatisticsSayWhatTheInterpreterTook) {
  const Invocation run = thrice_tool({"run", image(), "--engine", "jit", "--lines", "3", "--stats", "-q", "--trace",
                                      file("trace.txt").string(), "--trace-count", "10"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_NE(run.result.err.find("\nengine:         jit (the interpreter for the traced instructions)\n"), std::string::npos)
      << run.result.err;
}

TEST(ToolStats, JsonStringsEscapeQuotesBackslashesAndControlCharacters) {
  RunStats stats;
  stats.stop_reason = "output error: a\"b\\c\nd\x01: No space left on device";
  std::ostringstream json;
  write_stats_json(stats, json);
  EXPECT_NE(json.str().find("  \"stop_reason\": \"output error: a\\\"b\\\\c\\u000ad\\u0001: No space left on "
                            "device\",\n"),
            std::string::npos)
      << json.str();
}

TEST_F(ToolRun, RecurringFaultAtASymbolMarksWithoutEnd) {
  const fs::path console = file("console.txt");
  const fs::path json = file("stats.json");
  const Invocation run = thrice_tool({"run", image(), "--fault-at", "Sys@print_number_line", "--instructions",
                                      "20000", "--console", console.string(), "--stats-json", json.string()});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  // The banner got out; the first number line never starts.
  EXPECT_EQ(run.result.out, "Mult by 3\r\n");
  const std::string marks = read_file(console);
  const std::uint64_t faults = json_count(json_value(read_file(json), "exceptions").value_or(""), "Sys");
  EXPECT_GT(faults, 20'000u / 7 - 100);
  // A run may stop inside the handler, before that fault's mark.
  EXPECT_LE(faults - marks.size(), 1u);
  EXPECT_EQ(marks.find_first_not_of('.'), std::string::npos);
}

TEST_F(ToolRun, OneFaultIsOneMark) {
  const fs::path console = file("console.txt");
  const fs::path json = file("stats.json");
  const Invocation run = thrice_tool({"run", image(), "--fault", "Ov@100", "--lines", "9", "--console",
                                      console.string(), "--stats-json", json.string()});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_EQ(run.result.out, kNineLines);
  EXPECT_EQ(read_file(console), ".");
  const std::string exceptions = json_value(read_file(json), "exceptions").value_or("");
  EXPECT_EQ(json_count(exceptions, "Ov"), 1u);
  EXPECT_EQ(json_count(exceptions, "Int"), 0u);
}

TEST_F(ToolRun, BadUsageAndBadImagesGiveOneLineAndStatus2) {
  const fs::path truncated = file("truncated.elf");
  write_file(truncated, read_file(image()).substr(0, 40));
  const fs::path not_elf = file("notes.txt");
  write_file(not_elf, "these are not the bytes of an ELF file, just some text long enough for a header\n");
  struct Case {
    std::vector<std::string> args;
    std::string names;  // what the one line must mention
  };
  const Case kCases[] = {
      {{"run", image(), "--bogus"}, "--bogus"},
      {{"run", image(), "--format", "bogus"}, "bogus"},
      {{"run", image(), "--lines", "many"}, "many"},
      {{"run", image(), "--lines", "-1"}, "--lines: '-1'"},
      {{"run", image(), "--tick", "-5"}, "--tick: '-5'"},
      {{"expect", "--lines", "-1"}, "--lines: '-1'"},
      {{"export", image(), "--format", "bin", "--size", "-1", "-o", "-"}, "--size: '-1'"},
      {{"run", image(), "--gdb", ""}, "--gdb"},
      {{"run", image(), "--fault", "Nope@3"}, "Nope"},
      {{"run", image(), "--fault", "Ov"}, "KIND@WHERE"},
      {{"run", image(), "--fault", "Ov@soon"}, "soon"},
      {{"run", image(), "--fault-at", "Sys@no_such_symbol"}, "no_such_symbol"},
      {{"run", image(), "--fault-at", "Sys@0x3"}, "0x00000003"},
      {{"run", image(), "--irq-at", "5,x"}, "--irq-at"},
      {{"run", image(), "--status", "0x100000000"}, "--status"},
      {{"run", file("missing.elf").string()}, file("missing.elf").string() + ": cannot open"},
      {{"run", truncated.string()}, truncated.string() + ": "},
      {{"run", not_elf.string()}, not_elf.string() + ": "},
      {{"check", truncated.string()}, truncated.string() + ": "},
      {{"export", truncated.string(), "--format", "bin", "-o", file("out.bin").string()}, truncated.string()},
      {{"verify"}, "CAPTURE"},
      {{"verify", dir_.string()}, dir_.string() + ": is a directory"},
      {{"verify", "--board", "capture.bin"}, "give no CAPTURE"},
      {{"verify", "--tick", "3", "capture.bin"}, "--tick: only with --board"},
      {{"verify", "--jobs", "2", "capture.bin"}, "--jobs: only with --board"},
      {{"verify", "--board", "--jobs", "0"}, "--jobs: 0 threads check nothing"},
      // Option errors in the tool's words, none of the parser's own.
      {{"run", image(), "--lines", "18446744073709551616"}, "--lines: '18446744073709551616' is too large"},
      {{"run", image(), "--lines", "3", "--lines", "4"}, "--lines: given more than once"},
      {{"run", image(), "--seconds", "abc"}, "--seconds: 'abc' is not a number of seconds"},
      {{"run", image(), "--seconds", "-1"}, "--seconds: '-1' is negative"},
      {{"run", image(), "--trace-from", "3"}, "--trace-from: only with --trace"},
      {{"run", image(), "--trace-count", "3"}, "--trace-count: only with --trace"},
      {{"run", image(), "--format", "nope"}, "--format: 'nope' is not one of"},
      {{"export", image(), "--format", "vmem", "--width", "x", "-o", "-"}, "--width: 'x' is not a whole number"},
      {{"verify", file("missing.cap").string()}, file("missing.cap").string()},
      {{"frobnicate"}, "frobnicate"},
      {{"help", "frobnicate"}, "'frobnicate' is not a subcommand"},
  };
  for (const Case& c : kCases) {
    const Invocation run = thrice_tool(c.args);
    EXPECT_TRUE(run.result.exited(2)) << run.describe();
    EXPECT_TRUE(run.result.err.starts_with("thrice: ")) << run.describe();
    EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1) << run.describe();
    EXPECT_NE(run.result.err.find(c.names), std::string::npos) << run.describe();
    EXPECT_EQ(run.result.out, "") << run.describe();
    for (const char* raw : {"At Most", "Could not convert", "is not a time", "required but"}) {
      EXPECT_EQ(run.result.err.find(raw), std::string::npos) << run.describe();
    }
  }
}

// Every kind of option line the parser refuses, in every subcommand, gets
// the tool's own words, whole: a bad value (before a repeated option, in the
// order the values came), a repeated option (the first added of them), a
// missing value (which ends the line, so it is told first), a value too
// large for its type, a flag given a value it does not take, a required
// option missing (the first added of them), and words that are no option
// or argument (listed the last one first).
TEST_F(ToolRun, OptionErrorsAreWholeLinesInTheToolsWords) {
  const std::string elf = image();
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole of stderr, after "thrice: "
  };
  const std::string kNotANumber = "' is not a whole number (decimal, or hexadecimal with 0x)";
  const Case kCases[] = {
      {{"run", elf, "--lines"}, "--lines: needs a value"},
      {{"run", elf, "--lines="}, "--lines: needs a value"},
      {{"run", elf, "--lines", "3", "--lines", "4", "--tick"}, "--tick: needs a value"},
      {{"run", elf, "--status", "1", "--status"}, "--status: needs a value"},
      {{"run", "--fault"}, "--fault: needs a value"},
      {{"run", elf, "-q", "--lines", "3", "--lines", "4"}, "--lines: given more than once"},
      {{"run", elf, "--lines", "3", "--lines", "x"}, "--lines: 'x" + kNotANumber},
      {{"run", elf, "--lines", "3", "--lines", "4", "--lines", "y"}, "--lines: 'y" + kNotANumber},
      {{"run", elf, "--tick", "x", "--lines", "3", "--lines", "4"}, "--lines: given more than once"},
      {{"run", elf, "--lines", "010x"}, "--lines: '010x" + kNotANumber},
      {{"run", elf, "--format", "nope"}, "--format: 'nope' is not one of text,raw,escaped"},
      {{"run", elf, "--format", "--lines", "3"}, "--format: '--lines' is not one of text,raw,escaped"},
      {{"run", elf, "--format", "raw", "--format", "text"}, "--format: given more than once"},
      {{"run", elf, "--format="}, "--format: needs a value"},
      {{"run", elf, "--stats=maybe"}, "--stats: 'maybe' is not a value it takes"},
      {{"run", elf, "--stats=maybe", "--lines", "1", "--lines", "2"}, "--lines: given more than once"},
      {{"run", elf, "--instructions", "x"}, "--instructions: 'x" + kNotANumber},
      {{"run", elf, "--trace-from", "x"}, "--trace-from: 'x" + kNotANumber},
      {{"run", elf, "--lines", "-1", "--bogus"}, "--lines: '-1" + kNotANumber},
      {{"run", elf, "--lines", "3", "--lines", "4", "--linez", "5"}, "--lines: given more than once; did you mean --lines?"},
      {{"run", elf, "extra1", "extra2"}, "not an option or argument here: extra2 extra1"},
      {{"run", elf, "--line=3", "--tic", "4"},
       "not an option or argument here: 4 --tic --line=3; did you mean --lines?; did you mean --tick?"},
      {{"run", elf, "-qx"}, "not an option or argument here: -x"},
      {{"run", elf, "--", "--lines"}, "not an option or argument here: --lines"},
      {{"check", "a", "b"}, "not an option or argument here: b"},
      {{"check", elf, "extra", "--bogus"}, "not an option or argument here: --bogus extra"},
      {{"expect", "--lines"}, "--lines: needs a value"},
      {{"expect", "--lines", "1", "--lines", "2"}, "--lines: given more than once"},
      {{"expect", "--lines", "1", "--lines", "2", "--format", "x"}, "--lines: given more than once"},
      {{"expect", "--format", "bogus"}, "--format: 'bogus' is not one of text,raw,escaped"},
      {{"expect", "foo"}, "not an option or argument here: foo"},
      {{"verify", "--format", "bogus"}, "--format: 'bogus' is not one of raw,text"},
      {{"verify", "--lines", "1", "--lines", "2", "--format", "x"}, "--format: 'x' is not one of raw,text"},
      {{"verify", "--board=maybe"}, "--board: 'maybe' is not a value it takes"},
      {{"verify", "--board=maybe", "--board=x"}, "--board: 'maybe,x' is not a value it takes"},
      {{"verify", "--image"}, "--image: needs a value"},
      {{"verify", "--tick", "1", "--tick", "2", "--board"}, "--tick: given more than once"},
      {{"verify", "--engine", "a", "--engine", "b", "--board"}, "--engine: given more than once"},
      {{"verify", "a", "b"}, "not an option or argument here: b"},
      {{"export", elf}, "--format is required"},
      {{"export", elf, "--format", "bin"}, "--output is required"},
      {{"export", elf, "--format", "bin", "-o"}, "--output: needs a value"},
      {{"export", elf, "--format", "bin", "--output", "-", "--output=x"}, "--output: given more than once"},
      {{"export", elf, "--format", "bin", "-o", "-", "--width", "4294967296"}, "--width: '4294967296' is not a value it takes"},
      {{"export", elf, "--format=bin", "--width=99999999999", "-o", "-"}, "--width: '99999999999' is not a value it takes"},
      {{"export", elf, "--format", "bin", "-o", "-", "--width", "1", "--width", "99999999999"},
       "--width: given more than once"},
      {{"export", elf, "--format", "bin", "-o", "-", "--width", "18446744073709551616"},
       "--width: '18446744073709551616' is too large (at most 18446744073709551615)"},
      {{"export", elf, "--format", "bad", "-o", "-"}, "--format: 'bad' is not one of bin,vmem,coe,mif,ihex"},
      {{"export", elf, "--format", "bin", "-o", "-", "extra"}, "not an option or argument here: extra"},
      {{"gen"}, "--seed is required"},
      {{"gen", "--seed", "1"}, "--output is required"},
      {{"gen", "--seed"}, "--seed: needs a value"},
      {{"gen", "--seed", "x", "-o", "-"}, "--seed: 'x" + kNotANumber},
      {{"gen", "--seed", "1", "--seed", "2", "-o", "-"}, "--seed: given more than once"},
      {{"gen", "--seed", "1", "-o", "-", "--length", "4294967296"}, "--length: '4294967296' is not a value it takes"},
      {{"gen", "--seed", "1", "-o", "-", "--repeat", "1", "--repeat", "2"}, "--repeat: given more than once"},
      {{"gen", "--seed", "1", "-o", "-", "--lenght", "3"}, "not an option or argument here: 3 --lenght; did you mean --length?"},
  };
  for (const Case& c : kCases) {
    const Invocation run = thrice_tool(c.args);
    EXPECT_TRUE(run.result.exited(2)) << run.describe();
    EXPECT_EQ(run.result.err, "thrice: " + c.err + "\n") << run.describe();
    EXPECT_EQ(run.result.out, "") << run.describe();
  }
}

// The progress line goes to a terminal on stderr only when the message
// stream is not drawn on a terminal too; a console on stderr shares it.
TEST(ToolRunProgress, ShownOnlyWhereItDrawsOverNoStream) {
  struct Case {
    bool stderr_terminal, stdout_terminal, shown;
  };
  const Case kCases[] = {
      {true, false, true},    // stream piped or in a file
      {true, true, false},    // the stream is on the terminal
      {false, false, false},  // no terminal at all
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(run_shows_progress(c.stderr_terminal, c.stdout_terminal), c.shown)
        << c.stderr_terminal << c.stdout_terminal;
  }
}

// --- check -------------------------------------------------------------------

using ToolCheck = Tool;

TEST_F(ToolCheck, PassesTheImage) {
  const Invocation run = thrice_tool({"check", image()});
  EXPECT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_EQ(run.result.out, image() + ": ok\n");
  EXPECT_EQ(run.result.err, "");
}

TEST_F(ToolCheck, NamesTheBrokenRule) {
  const std::string original = read_file(image());
  constexpr std::size_t kFlags = 36;  // e_flags in the ELF32 header
  const std::uint32_t phoff = be32(original, 28);
  const std::uint32_t code_offset = be32(original, phoff + 4);  // the code segment's p_offset
  ASSERT_EQ(be32(original, phoff + 8), 0u) << "the code segment starts at address 0";
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t word;
    const char* names;
  };
  const Case kCases[] = {
      {"e_flags with the o32 ABI bit", kFlags, 0x00001001, "flags"},
      {"idle_loop a nop", code_offset + 0x38, 0x00000000, "idle_loop"},
      {"idle_loop jumping elsewhere", code_offset + 0x38, 0x0800000f, "idle_loop"},
      {"exception_entry storing a word", code_offset + 0x44, 0xaf5b0000, "exception_entry step 3"},
  };
  for (const Case& c : kCases) {
    std::string broken = original;
    put_be32(broken, c.offset, c.word);
    const fs::path path = file("broken.elf");
    write_file(path, broken);
    const Invocation run = thrice_tool({"check", path.string()});
    EXPECT_TRUE(run.result.exited(1)) << c.what << "\n" << run.describe();
    EXPECT_TRUE(run.result.err.starts_with("thrice: " + path.string() + ": ")) << run.describe();
    EXPECT_NE(run.result.err.find(c.names), std::string::npos) << c.what << "\n" << run.describe();
    EXPECT_EQ(run.result.out, "");
  }
}

// --- expect and verify -------------------------------------------------------

using ToolStreams = Tool;

TEST_F(ToolStreams, AgreeWithTheRunOverHundredThousandLines) {
  // The banner and the first 100,000 number lines.
  constexpr std::uint64_t kLines = 100'001;
  const Invocation run = thrice_tool({"run", image(), "--lines", std::to_string(kLines), "--format", "raw", "-q"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  const std::string& ran = run.result.out;
  ASSERT_EQ(std::count(ran.begin(), ran.end(), '\n'), static_cast<long>(kLines));

  const Invocation expect = thrice_tool({"expect", "--lines", std::to_string(kLines), "--format", "raw"});
  ASSERT_TRUE(expect.result.exited(0)) << expect.describe();
  // Compared without gtest's diff, which would print megabytes.
  const std::string& expected = expect.result.out;
  EXPECT_TRUE(expected == ran) << "sizes " << expected.size() << " and " << ran.size() << ", first difference at "
                               << std::mismatch(expected.begin(), expected.end(), ran.begin(), ran.end()).first -
                                      expected.begin();

  const Invocation verify = thrice_tool({"verify", "--format", "raw", "-"}, ran);
  EXPECT_TRUE(verify.result.exited(0)) << verify.describe();
  EXPECT_EQ(verify.result.out, "-: ok, " + std::to_string(kLines) + " lines match\n");
}

TEST_F(ToolStreams, VerifyFindsAChangedByteAtItsLineAndColumn) {
  const std::string& capture = shared_capture();
  ASSERT_GT(capture.size(), 100'000u);
  for (std::size_t offset : {std::size_t{0}, std::size_t{11}, std::size_t{15}, capture.size() / 2,
                             capture.size() - 1}) {
    std::string changed = capture;
    changed[offset] = changed[offset] == 'x' ? 'y' : 'x';
    const std::size_t line = static_cast<std::size_t>(std::count(capture.begin(), capture.begin() + offset, '\n')) + 1;
    const std::size_t line_start = offset == 0 ? 0 : capture.rfind('\n', offset - 1) + 1;
    const std::size_t column = offset - line_start + 1;
    const Invocation verify = thrice_tool({"verify", "--format", "raw", "-"}, changed);
    EXPECT_TRUE(verify.result.exited(1)) << verify.describe();
    EXPECT_TRUE(verify.result.err.starts_with("thrice: -: line " + std::to_string(line) + ", column " +
                                              std::to_string(column) + ": "))
        << "offset " << offset << "\n" << verify.describe();
    const std::string matched = line == 2 ? "1 line matched" : std::to_string(line - 1) + " lines matched";
    EXPECT_NE(verify.result.err.find("\n  " + matched + " before it\n"), std::string::npos) << verify.describe();
  }
  // The same from a file, which the report names.
  std::string changed = capture.substr(0, 5000);
  changed[4000] ^= 0x01;
  const fs::path path = file("capture.bin");
  write_file(path, changed);
  const Invocation verify = thrice_tool({"verify", path.string()});
  EXPECT_TRUE(verify.result.exited(1)) << verify.describe();
  EXPECT_TRUE(verify.result.err.starts_with("thrice: " + path.string() + ": line ")) << verify.describe();
}

TEST_F(ToolStreams, VerifyPassesATruncatedCapture) {
  const std::string& capture = shared_capture();
  const std::string whole = first_lines(capture, 1000);
  const std::string cut = capture.substr(0, whole.size() + 5);
  const Invocation verify = thrice_tool({"verify", "--format", "raw", "-"}, cut);
  EXPECT_TRUE(verify.result.exited(0)) << verify.describe();
  EXPECT_EQ(verify.result.out, "-: ok, 1000 lines match, then the first 5 bytes of line 1001\n");
}

TEST_F(ToolStreams, VerifyWithoutNulBytesPassesAsTextOnly) {
  const std::string text = without_nuls(first_lines(shared_capture(), 1000));
  const Invocation as_text = thrice_tool({"verify", "--format", "text", "-"}, text);
  EXPECT_TRUE(as_text.result.exited(0)) << as_text.describe();
  EXPECT_EQ(as_text.result.out, "-: ok, 1000 lines match\n");

  // Raw, the 0x00 after the banner is missing: line 2 opens with it.
  const Invocation as_raw = thrice_tool({"verify", "--format", "raw", "-"}, text);
  EXPECT_TRUE(as_raw.result.exited(1)) << as_raw.describe();
  EXPECT_TRUE(as_raw.result.err.starts_with("thrice: -: line 2, column 1: ")) << as_raw.describe();
}

// --- trace -------------------------------------------------------------------

using ToolTrace = Tool;

TEST_F(ToolTrace, FirstFortyInstructionsMatchTheCheckedFixture) {
  const fs::path trace = file("trace.txt");
  const Invocation run = thrice_tool({"run", image(), "--trace", trace.string(), "--instructions", "40", "-q"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  const std::string fixture = read_file(fs::path(test::source_dir()) / "tests/fixtures/trace_first40.txt");
  ASSERT_FALSE(fixture.empty());
  EXPECT_EQ(read_file(trace), fixture);
}

// A trace alone runs the fast path outside its window; with --stats every
// event is observed. The lines are the same either way.
TEST_F(ToolTrace, AWindowReadsTheSameOnEitherPath) {
  const std::vector<std::vector<std::string>> kWindows = {
      {},
      {"--trace-from", "1000", "--trace-count", "300"},
      {"--trace-from", "900", "--trace-count", "400", "--status", "1", "--tick", "97"},
      {"--trace-from", "4990"},
  };
  for (const std::vector<std::string>& window : kWindows) {
    std::string traces[2];
    for (int with_stats = 0; with_stats < 2; ++with_stats) {
      const fs::path trace = file("window.txt");
      std::vector<std::string> args = {"run", image(), "--instructions", "5000", "-q", "--console", "/dev/null",
                                       "--trace", trace.string()};
      args.insert(args.end(), window.begin(), window.end());
      if (with_stats) args.push_back("--stats");
      const Invocation run = thrice_tool(args);
      ASSERT_TRUE(run.result.exited(0)) << run.describe();
      traces[with_stats] = read_file(trace);
    }
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]) << testing::PrintToString(window);
  }
}

// The exception has its own line, with the Status its entry left; the
// handler's MTC0 shows the Status it writes.
TEST_F(ToolTrace, AnExceptionHasItsOwnLine) {
  const fs::path trace = file("trace.txt");
  const Invocation run = thrice_tool({"run", image(), "--irq-at", "47", "--status", "1", "--trace-from", "42",
                                      "--trace-count", "13", "--trace", trace.string(), "--lines", "2", "-q",
                                      "--console", "/dev/null"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_EQ(read_file(trace),
            "        42 00000080 1060002d  beq v1,zero,138 <msg_puts+0xd0>\n"
            "        43 00000084 a0020ff0  sb v0,4080(zero)              [00000ff0]=4d\n"
            "        44 00000088 80890003  lb t1,3(a0)                   t1=00000074 from [000007a3]\n"
            "        45 0000008c 1100002a  beq t0,zero,138 <msg_puts+0xd0>\n"
            "        46 00000090 a0030ff0  sb v1,4080(zero)              [00000ff0]=75\n"
            "        47 00000094 11200028  beq t1,zero,138 <msg_puts+0xd0>\n"
            "        47 00000098 --------  exception Int c0_epc=00000094 c0_cause=80000000 c0_badvaddr=00000000 "
            "c0_sr=00000004\n"
            "        48 0000003c 341affff  ori k0,zero,0xffff            k0=0000ffff\n"
            "        49 00000040 341b002e  ori k1,zero,0x2e              k1=0000002e\n"
            "        50 00000044 a35b0000  sb k1,0(k0)                   [0000ffff]=2e\n"
            "        51 00000048 401b7000  mfc0 k1,c0_epc                k1=00000094\n"
            "        52 0000004c 341a0001  ori k0,zero,0x1               k0=00000001\n"
            "        53 00000050 03600008  jr k1\n"
            "        54 00000054 409a6000  mtc0 k0,c0_sr                 c0_sr=00000001\n");
}

// --- The disassembler against objdump -----------------------------------------

std::string normalised(std::string text) {
  // objdump follows branch and jump targets with "<symbol+offset>".
  if (const std::size_t label = text.find(" <"); label != std::string::npos) text.erase(label);
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

using ToolDisassembler = Tool;

TEST_F(ToolDisassembler, AgreesWithObjdumpOnEveryCodeWord) {
  if (test::mips_objdump().empty()) GTEST_SKIP() << "mips-linux-gnu-objdump not found";
  const std::vector<std::string> argv = {test::mips_objdump(), "-d", "-z", "-M", "no-aliases", image()};
  const ProcessResult dump = test::run_process(argv);
  ASSERT_TRUE(dump.exited(0)) << test::describe(argv, dump);

  const LoadedImage loaded = load_image_file(image());
  const LoadSegment& code = loaded.segments.front();
  Machine machine;
  load_into(machine, loaded);

  const std::regex line(R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(.*)$)");
  std::istringstream in(dump.out);
  std::string text;
  std::size_t words = 0;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const auto pc = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
    const auto word = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
    std::array<std::uint8_t, 4> bytes{};
    ASSERT_TRUE(machine.read_memory(pc, bytes));
    EXPECT_EQ(word, be32(std::string_view(reinterpret_cast<const char*>(bytes.data()), 4), 0)) << "at " << pc;
    EXPECT_EQ(normalised(disassemble(word, pc).text()), normalised(m[3])) << std::hex << "word " << word << " at " << pc;
    ++words;
  }
  EXPECT_EQ(words, code.memsz / 4) << "objdump listed every word of the code segment";
}

// The trace labels branch and jump targets as objdump does: every traced
// instruction whose objdump line has a label has the same one, and no other.
TEST_F(ToolDisassembler, TraceLabelsAgreeWithObjdump) {
  if (test::mips_objdump().empty()) GTEST_SKIP() << "mips-linux-gnu-objdump not found";
  const std::vector<std::string> argv = {test::mips_objdump(), "-d", "-z", "-M", "no-aliases", image()};
  const ProcessResult dump = test::run_process(argv);
  ASSERT_TRUE(dump.exited(0)) << test::describe(argv, dump);
  // pc -> objdump's text, tabs made spaces.
  std::map<std::uint32_t, std::string> listed;
  const std::regex line(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(.*)$)");
  std::istringstream in(dump.out);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    std::string shown = m[2];
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    listed[static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16))] = shown;
  }

  // Long enough to run every routine, with the exception entry.
  const fs::path trace = file("trace.txt");
  const Invocation run = thrice_tool({"run", image(), "--instructions", "3000", "--status", "1", "--tick", "500",
                                      "-q", "--console", "/dev/null", "--trace", trace.string()});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  std::istringstream traced(read_file(trace));
  std::size_t labelled = 0;
  constexpr std::size_t kText = 30;  // where the disassembly starts
  for (std::string text; std::getline(traced, text);) {
    if (text.find("--------") != std::string::npos) continue;
    const auto pc = static_cast<std::uint32_t>(std::stoul(text.substr(11, 8), nullptr, 16));
    ASSERT_TRUE(listed.count(pc)) << text;
    const std::string& want = listed[pc];
    const std::size_t label = want.find(" <");
    if (label == std::string::npos) {
      EXPECT_EQ(text.find(" <"), std::string::npos) << text;
      continue;
    }
    ++labelled;
    // The disassembly itself is compared with objdump's above; here the
    // label that follows it.
    const std::size_t at = text.find(" <", kText);
    ASSERT_NE(at, std::string::npos) << text << "\nobjdump: " << want;
    EXPECT_EQ(text.substr(at, want.size() - label), want.substr(label)) << text;
  }
  EXPECT_GT(labelled, 100u);
}

// --- export ------------------------------------------------------------------

using ToolExport = Tool;

TEST_F(ToolExport, EachFormatReadsBackAsTheLoadedMemory) {
  const LoadedImage loaded = load_image_file(image());
  Machine machine;
  load_into(machine, loaded);
  // The board's memory from address 0; the message port, which holds no
  // memory, is a 0 in every export.
  using Bytes = std::vector<std::uint8_t>;
  auto memory = [&](std::uint32_t size) {
    Bytes bytes;
    for (std::uint32_t address = 0; address < size; ++address) {
      std::array<std::uint8_t, 1> byte{};
      EXPECT_TRUE(machine.read_memory(address, byte) || address == board::kMsgPort) << address;
      bytes.push_back(byte[0]);
    }
    return bytes;
  };

  struct Case {
    const char* format;
    std::vector<std::string> extra;
    Bytes (*read)(const std::string&);
    std::uint32_t size;
  };
  auto bin = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Case kCases[] = {
      {"bin", {}, bin, loaded.end()},
      {"vmem", {}, [](const std::string& s) { return test::read_vmem(s, 32); }, loaded.end()},
      {"vmem", {"--width", "16"}, [](const std::string& s) { return test::read_vmem(s, 16); }, loaded.end()},
      {"coe", {}, [](const std::string& s) { return test::read_coe(s, 32); }, loaded.end()},
      {"mif", {"--width", "8"}, [](const std::string& s) { return test::read_mif(s, 8); }, loaded.end()},
      {"ihex", {}, test::read_ihex, loaded.end()},
      {"bin", {"--size", "4096"}, bin, 4096},
  };
  for (const Case& c : kCases) {
    const fs::path out = file("memory.out");
    std::vector<std::string> args = {"export", image(), "--format", c.format, "-o", out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Invocation run = thrice_tool(args);
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    const Bytes back = c.read(read_file(out));
    EXPECT_EQ(back.size(), c.size) << c.format;
    EXPECT_TRUE(back == memory(c.size)) << c.format << " does not read back as the loaded memory";
  }
  // To stdout as well.
  const Invocation to_stdout = thrice_tool({"export", image(), "--format", "bin", "-o", "-"});
  ASSERT_TRUE(to_stdout.result.exited(0)) << to_stdout.describe();
  EXPECT_TRUE(bin(to_stdout.result.out) == memory(loaded.end()));
}

// A size that cuts the image or goes past RAM, and a width of 0, are
// refused before any file is made.
TEST_F(ToolExport, ASizeOrWidthItCannotHonourIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case kCases[] = {
      {{"--format", "bin", "--size", "100"}, "--size: 100 bytes would cut the image, which ends at byte "},
      {{"--format", "bin", "--size", "0x20000"}, "--size: 131072 bytes goes past the board's RAM, which holds 65520"},
      {{"--format", "bin", "--size", "65521"}, "--size: 65521 bytes goes past the board's RAM"},
      {{"--format", "vmem", "--width", "0"}, "--width: 0 bits is no width"},
  };
  for (const Case& c : kCases) {
    const fs::path out = file("memory.out");
    std::vector<std::string> args = {"export", image(), "-o", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation run = thrice_tool(args);
    EXPECT_TRUE(run.result.exited(2)) << run.describe();
    EXPECT_TRUE(run.result.err.starts_with("thrice: "s + c.says)) << run.describe();
    EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1) << run.describe();
    EXPECT_FALSE(fs::exists(out)) << run.describe();
  }
  // The whole of RAM is the largest size.
  const Invocation whole = thrice_tool({"export", image(), "--format", "bin", "--size", "65520", "-o", "-"});
  ASSERT_TRUE(whole.result.exited(0)) << whole.describe();
  EXPECT_EQ(whole.result.out.size(), 65520u);
}

TEST_F(ToolExport, AWidthTheFormatDoesNotTakeIsBadUsage) {
  struct Case {
    const char* format;
    const char* width;
    const char* output;
  };
  for (const Case& c : {Case{"vmem", "12", "file"}, Case{"bin", "16", "file"}, Case{"bin", "16", "-"},
                        Case{"ihex", "32", "file"}}) {
    const std::string out = c.output == "-"s ? "-" : file("memory.out").string();
    const Invocation run = thrice_tool({"export", image(), "--format", c.format, "--width", c.width, "-o", out});
    EXPECT_TRUE(run.result.exited(2)) << run.describe();
    EXPECT_NE(run.result.err.find(c.width), std::string::npos) << run.describe();
    EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1) << run.describe();
    EXPECT_EQ(run.result.out, "");
  }
}

// --- the tools as a user meets them ----------------------------------------

using ToolUse = Tool;

// run, expect and verify share one default format, so their defaults chain.
TEST_F(ToolUse, DefaultFormatsChain) {
  const Invocation run = thrice_tool({"run", image(), "--lines", "1001", "-q"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  const Invocation expect = thrice_tool({"expect", "--lines", "1001"});
  ASSERT_TRUE(expect.result.exited(0)) << expect.describe();
  EXPECT_EQ(run.result.out, expect.result.out);
  EXPECT_EQ(run.result.out.find('\0'), std::string::npos) << "the default is text";
  for (const Invocation* made : {&run, &expect}) {
    const Invocation verify = thrice_tool({"verify", "-"}, made->result.out);
    EXPECT_TRUE(verify.result.exited(0)) << verify.describe();
    EXPECT_EQ(verify.result.out, "-: ok, 1001 lines match\n");
  }
  // A raw capture passes the default check too, and the raw check.
  for (const char* format : {"text", "raw"}) {
    const Invocation verify = thrice_tool({"verify", "-", "--format", format}, shared_capture());
    EXPECT_TRUE(verify.result.exited(0)) << verify.describe();
  }
}

TEST_F(ToolUse, VerifyFailsACaptureThatStopsTooEarly) {
  struct Case {
    std::vector<std::string> args;
    std::string capture;
    int status;
    const char* says;
  };
  const Case kCases[] = {
      {{"--format", "raw"}, "M", 1, "thrice: -: no whole number line"},
      {{}, "Mult by 3\r\n", 1, "thrice: -: no whole number line: 1 line matches\n"},
      {{"--lines", "2002"}, shared_capture(), 1, "thrice: -: too short: 2001 lines match, of the 2002 lines asked for\n"},
      {{"--lines", "2001"}, shared_capture(), 0, "-: ok, 2001 lines match\n"},
      {{}, "", 2, "thrice: -: no bytes to check\n"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"verify", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation verify = thrice_tool(args, c.capture);
    EXPECT_TRUE(verify.result.exited(c.status)) << verify.describe();
    EXPECT_TRUE((c.status == 0 ? verify.result.out : verify.result.err).starts_with(c.says)) << verify.describe();
  }
}

// The event budget ends runs in which nothing retires: a fault in the
// handler that recurs for ever, and an exception entry that is itself a
// reserved instruction.
TEST_F(ToolUse, EventsBoundARunInWhichNothingRetires) {
  std::string reserved = read_file(image());
  const std::uint32_t phoff = be32(reserved, 28);
  const std::uint32_t code_offset = be32(reserved, phoff + 4);
  constexpr std::uint32_t kReservedWord = 0xFC000000;  // major opcode 63: no MIPS-I instruction
  put_be32(reserved, code_offset + 0x3C, kReservedWord);
  const fs::path reserved_image = file("reserved.elf");
  write_file(reserved_image, reserved);
  struct Case {
    std::vector<std::string> args;
    std::uint64_t events;
  };
  const Case kCases[] = {
      {{image(), "--fault-at", "Sys@exception_entry", "--fault", "Sys@10", "--instructions", "100000"}, 100'000},
      {{reserved_image.string(), "--fault", "Sys@10"}, 50'000},
      {{image(), "--lines", "1000000"}, 12'345},
  };
  for (const Case& c : kCases) {
    const fs::path json = file("stats.json");
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const std::string& more : {"--events"s, std::to_string(c.events), "--stats-json"s, json.string(),
                                    "--console"s, "/dev/null"s}) {
      args.push_back(more);
    }
    const Invocation run = thrice_tool(args);
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_TRUE(stop_line(run.result.err).starts_with("thrice: stopped: event limit (" + std::to_string(c.events) +
                                                      " events) after "))
        << run.describe();
    const std::string stats = read_file(json);
    const std::string exceptions = json_value(stats, "exceptions").value_or("");
    std::uint64_t taken = 0;
    const std::regex count(": ([0-9]+)");
    for (std::sregex_iterator it(exceptions.begin(), exceptions.end(), count), end; it != end; ++it) {
      taken += std::stoull((*it)[1]);
    }
    EXPECT_EQ(json_count(stats, "instructions") + taken, c.events) << stats;
  }
}

// "-" is stdout in every file option; no file named "-" appears.
TEST_F(ToolUse, DashIsStdoutInEveryFileOption) {
  struct Case {
    std::vector<std::string> args;
    const char* in_stdout;
  };
  const Case kCases[] = {
      {{"--trace", "-", "--trace-count", "2"}, "         1 00000000 0000e025  or gp,zero,zero"},
      {{"--console", "-", "--status", "1", "--irq-at", "100"}, "."},  // the stream itself holds no '.'

      {{"--stats-json", "-"}, "\"instructions\": "},
  };
  const fs::path dash = fs::current_path() / "-";
  ASSERT_FALSE(fs::exists(dash));
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"run", image(), "--lines", "3", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation run = thrice_tool(args);
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    EXPECT_NE(run.result.out.find(c.in_stdout), std::string::npos) << run.describe();
    EXPECT_NE(run.result.out.find("0000000003: three"), std::string::npos) << run.describe();
    EXPECT_FALSE(fs::exists(dash)) << run.describe();
  }
}

// Input and output errors name the file and the system's reason.
TEST_F(ToolUse, IoErrorsNameTheFileAndTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string tool = test::tool_path();
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string says;
  };
  const Case kCases[] = {
      {{"/bin/sh", "-c", "exec \"$0\" expect --lines 100000 > /dev/full", tool}, 1,
       "thrice: stdout: No space left on device\n"},
      {{"/bin/sh", "-c", "exec \"$0\" export --format vmem -o - > /dev/full", tool}, 1,
       "thrice: stdout: No space left on device\n"},
      {{tool, "export", image(), "--format", "vmem", "-o", "/dev/full"}, 1, "thrice: /dev/full: No space left on device\n"},
      {{"/bin/sh", "-c", "exec \"$0\" check \"$1\" > /dev/full", tool, image()}, 1,
       "thrice: stdout: No space left on device\n"},
      {{tool, "verify", dir_.string()}, 2, "thrice: " + dir_.string() + ": is a directory, not a capture\n"},
      // An output that cannot be opened fails as one that cannot be written.
      {{tool, "run", image(), "--trace", dir_.string()}, 1, "thrice: " + dir_.string() + ": cannot open: Is a directory\n"},
      {{tool, "export", image(), "--format", "vmem", "-o", (dir_ / "no" / "x.vmem").string()}, 1,
       "thrice: " + (dir_ / "no" / "x.vmem").string() + ": cannot open: No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    const ProcessResult result = test::run_process(c.argv);
    EXPECT_TRUE(result.exited(c.status)) << test::describe(c.argv, result);
    EXPECT_EQ(result.err, c.says) << test::describe(c.argv, result);
  }
}

// -q drops the report of a run that stopped as asked, never an error: a
// write that fails on stdout, the trace or the console is told, with the
// system's reason after the count, and the run exits 1.
TEST_F(ToolUse, QuietNeverHidesAnOutputError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string tool = test::tool_path();
  const std::vector<std::vector<std::string>> kCases = {
      {"/bin/sh", "-c", "exec \"$0\" run --lines 100000 -q > /dev/full", tool},
      {tool, "run", "--lines", "3", "-q", "--trace", "/dev/full"},
      {tool, "run", "--lines", "30", "-q", "--status", "1", "--tick", "500", "--console", "/dev/full"},
  };
  for (const auto& argv : kCases) {
    const ProcessResult result = test::run_process(argv);
    EXPECT_TRUE(result.exited(1)) << test::describe(argv, result);
    EXPECT_TRUE(std::regex_match(result.err, std::regex("thrice: stopped: output error after [0-9]+ instructions: "
                                                        "(stdout|/dev/full): No space left on device\n")))
        << test::describe(argv, result);
  }
}

// Top level: no subcommand shows what there is (a usage error), help and
// the version are asked for, a mistyped word gets the name it most likely
// meant, and every subcommand's help states its exit statuses.
TEST(ToolTopLevel, HelpVersionAndSuggestions) {
  if (!fs::exists(test::tool_path())) GTEST_SKIP() << "no tool at " << test::tool_path();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // must contain (empty: stdout must be empty)
    std::string err;  // must contain (empty: stderr must be empty)
  };
  const Case kCases[] = {
      {{}, 2, "", "Usage: thrice [OPTIONS] SUBCOMMAND"},
      {{"help"}, 0, "Subcommands:\n  run ", ""},
      {{"-V"}, 0, "thrice 0.1.0\n", ""},
      {{"--version"}, 0, "thrice 0.1.0\n", ""},
      {{"run", "--version"}, 0, "thrice 0.1.0\n", ""},
      {{"export", "--version"}, 0, "thrice 0.1.0\n", ""},
      {{"help", "run"}, 0, "--irq-at K,K,...  ", ""},
      {{"help", "verify"}, 0, "Usage: thrice verify [OPTIONS] [CAPTURE]\n", ""},
      {{"rn"}, 2, "", "'rn' is not a subcommand (one of run, check, expect, verify, capture, export, gen, load); did you mean run?\n"},
      {{"verfy", "-"}, 2, "", "did you mean verify?"},
      {{"run", "--line", "3"}, 2, "", "--line; did you mean --lines?\n"},
      {{"verify", "--bord"}, 2, "", "did you mean --board?"},
      {{"--lines", "3"}, 2, "", "'--lines' is not an option of thrice itself; give a subcommand first (one of run, check, "
                               "expect, verify, capture, export, gen, load), e.g. thrice run --lines\n"},
      {{"export", "--format", "bin", "-o", "-", "--widht", "8"}, 2, "", "did you mean --width?"},
  };
  for (const Case& c : kCases) {
    const Invocation run = thrice_tool(c.args);
    EXPECT_TRUE(run.result.exited(c.status)) << run.describe();
    if (c.out.empty()) EXPECT_EQ(run.result.out, "") << run.describe();
    else EXPECT_NE(run.result.out.find(c.out), std::string::npos) << run.describe();
    if (c.err.empty()) EXPECT_EQ(run.result.err, "") << run.describe();
    else EXPECT_NE(run.result.err.find(c.err), std::string::npos) << run.describe();
  }
  // No subcommand lists every one, as help does, and no option takes a
  // list shown as repeated ("K,K,... ...").
  const Invocation bare = thrice_tool({});
  for (const char* name : {"run", "check", "expect", "verify", "export"}) {
    EXPECT_NE(bare.result.err.find(std::string("\n  ") + name + " "), std::string::npos) << bare.describe();
    const Invocation help = thrice_tool({"help", name});
    EXPECT_NE(help.result.out.find("Exit status: 0"), std::string::npos) << help.describe();
    EXPECT_EQ(help.result.out.find("... ..."), std::string::npos) << help.describe();
  }
}

// A trace on stdout, which the message stream shares, keeps each of its
// lines whole: the message bytes come between trace lines, each message
// line after the trace line of the instruction that stored its LF, and
// together they are still the whole stream.
TEST_F(ToolUse, ATraceOnStdoutKeepsItsLinesWhole) {
  const Invocation run = thrice_tool({"run", image(), "--lines", "3", "-q", "--trace", "-"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  static const std::regex trace_line(" {0,9}[0-9]+ [0-9a-f]{8} ([0-9a-f]{8}|--------)  .*");
  std::istringstream lines(run.result.out);
  std::string message;
  std::size_t traced = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, trace_line)) {
      ++traced;
    } else {
      message += line + "\n";
    }
  }
  EXPECT_EQ(message, "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n") << run.describe();
  EXPECT_EQ(traced, 478u);
}

// `thrice run -` reads the image from stdin and runs it as from a file.
TEST_F(ToolUse, RunReadsTheImageFromStdin) {
  const Invocation from_file = thrice_tool({"run", image(), "--lines", "4", "--format", "raw"});
  const Invocation from_stdin = thrice_tool({"run", "-", "--lines", "4", "--format", "raw"}, read_file(image()));
  ASSERT_TRUE(from_stdin.result.exited(0)) << from_stdin.describe();
  EXPECT_EQ(from_stdin.result.out, from_file.result.out);
  EXPECT_EQ(from_stdin.result.err, from_file.result.err);
  const Invocation empty = thrice_tool({"run", "-"}, "");
  EXPECT_TRUE(empty.result.exited(2)) << empty.describe();
  EXPECT_TRUE(empty.result.err.starts_with("thrice: stdin: ")) << empty.describe();
}

// A limit of 0 means nothing, for the trace window as for every other
// limit; export refuses a size that is no whole number of entries and says
// what it takes.
TEST_F(ToolUse, ZeroTraceCountAndAnUnevenExportSize) {
  const fs::path trace = file("t.txt");
  const Invocation run = thrice_tool({"run", image(), "--lines", "2", "-q", "--trace", trace.string(),
                                      "--trace-count", "0"});
  ASSERT_TRUE(run.result.exited(0)) << run.describe();
  EXPECT_EQ(read_file(trace), "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case kCases[] = {
      {{"--format", "vmem", "--size", "2114"}, 2,
       "thrice: --size: 2114 bytes is not a whole number of 32-bit entries; give a multiple of 4\n"},
      {{"--format", "coe", "--width", "16", "--size", "2115"}, 2,
       "thrice: --size: 2115 bytes is not a whole number of 16-bit entries; give a multiple of 2\n"},
      {{"--format", "vmem", "--size", "2116"}, 0, ""},
      {{"--format", "bin", "--size", "2115"}, 0, ""},
      {{"--format", "mif", "--width", "8", "--size", "2115"}, 0, ""},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"export", image(), "-o", file("x").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation exported = thrice_tool(args);
    EXPECT_TRUE(exported.result.exited(c.status)) << exported.describe();
    EXPECT_EQ(exported.result.err, c.err) << exported.describe();
  }
}

// Requests that Status keeps from being taken are named in one line.
TEST_F(ToolUse, InterruptRequestsNeverTakenAreNoted) {
  struct Case {
    std::vector<std::string> args;
    bool noted;
  };
  const Case kCases[] = {
      {{"--tick", "97"}, true},
      {{"--irq-at", "5"}, true},
      {{"--tick", "97", "--status", "1"}, false},
      {{}, false},
      {{"--tick", "97", "-q"}, false},
  };
  for (const Case& c : kCases) {
    const fs::path console = file("dots.txt");
    std::vector<std::string> args = {"run", image(), "--lines", "3", "--console", console.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Invocation run = thrice_tool(args);
    ASSERT_TRUE(run.result.exited(0)) << run.describe();
    const std::string note =
        "thrice: note: interrupt requests were made but none was taken: Status.IEc stayed 0 (--status 1 enables "
        "interrupts from reset)\n";
    EXPECT_EQ(run.result.err.ends_with(note), c.noted) << run.describe();
  }
  // The README's example, with --status 1, marks its interrupts.
  const fs::path dots = file("dots.txt");
  const Invocation example =
      thrice_tool({"run", image(), "--lines", "3", "--tick", "97", "--status", "1", "--console", dots.string()});
  ASSERT_TRUE(example.result.exited(0)) << example.describe();
  EXPECT_GT(read_file(dots).size(), 3u);
}

// A tool with no image beside it says where it looked and how to give one.
TEST_F(ToolUse, NoImageBesideTheToolSaysWhereItLooked) {
  const fs::path alone = file("thrice");
  fs::copy_file(test::tool_path(), alone);
  ::unsetenv("THRICE_IMAGE");
  for (const char* command : {"run", "check", "export"}) {
    std::vector<std::string> argv = {alone.string(), command};
    if (command == "export"s) argv.insert(argv.end(), {"--format", "bin", "-o", file("x.bin").string()});
    const ProcessResult result = test::run_process(argv);
    EXPECT_TRUE(result.exited(2)) << test::describe(argv, result);
    EXPECT_EQ(result.err, "thrice: no demo image: looked for " + (dir_ / "thrice.elf").string() + ", " +
                              (dir_.parent_path() / "share" / "thrice" / "thrice.elf").string() +
                              "; give an IMAGE or set THRICE_IMAGE\n")
        << test::describe(argv, result);
  }
}

// thrice check on an image with thousands of segments over the port prints
// a few of each finding and counts the rest.
TEST_F(ToolUse, CheckCapsRepeatedFindings) {
  test::ElfBuilder b;
  b.segments.push_back(test::segment(0, elf::kPfR | elf::kPfX, test::be_words({0x0800000E, 0})));
  constexpr std::uint32_t kMany = 3000;
  for (std::uint32_t i = 0; i < kMany; ++i) b.segments.push_back(test::segment(0xFFF4 + (i % 8), elf::kPfR, {'x'}));
  const fs::path crafted = file("many.elf");
  const std::vector<std::uint8_t> bytes = b.build().bytes;
  write_file(crafted, std::string(bytes.begin(), bytes.end()));
  const Invocation run = thrice_tool({"check", crafted.string()});
  EXPECT_TRUE(run.result.exited(1)) << run.describe();
  const auto lines = std::count(run.result.err.begin(), run.result.err.end(), '\n');
  EXPECT_LT(lines, 60) << run.result.err;
  // Each kind of finding is shown five times, then counted.
  const std::string outside = ": segment 5 at 0x0000fff8..0x0000fff9 lies outside RAM (0x00000000..0x0000fff0)\n";
  EXPECT_NE(run.result.err.find(outside + "thrice: " + crafted.string() + ": ... and 2995 more like it\n"),
            std::string::npos)
      << run.result.err;
}

// Lines the board check runs in the test below: a million, or a tenth of
// that in a build with AddressSanitizer, where the board runs ten times
// slower and the check's memory safety shows as well on fewer lines.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t kBoardLines = 100'001;
#else
constexpr std::uint64_t kBoardLines = 1'000'001;
#endif

// The board checked as it runs, over a million lines, and under interrupts.
TEST_F(ToolUse, VerifyOnTheBoardPassesAMillionLines) {
  const Invocation plain =
      thrice_tool({"verify", "--board", "--image", image(), "--lines", std::to_string(kBoardLines)});
  EXPECT_TRUE(plain.result.exited(0)) << plain.describe();
  EXPECT_EQ(plain.result.out, "board: ok, " + std::to_string(kBoardLines) + " lines match\n");
  EXPECT_EQ(plain.result.err, "");
  for (const char* engine : {"interp", "jit"}) {
    const Invocation ticked = thrice_tool(
        {"verify", "--board", "--lines", "20001", "--tick", "97", "--status", "1", "--engine", engine});
    EXPECT_TRUE(ticked.result.exited(0)) << ticked.describe();
    EXPECT_EQ(ticked.result.out, "board: ok, 20001 lines match\n");
  }
}

}  // namespace
}  // namespace thrice
