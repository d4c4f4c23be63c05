// The built image running on the board, compared byte for byte with what it
// must write: the message stream from reset, each routine called on its own
// (the number line, the decimal formatter, the port and Status routines),
// the state main is entered with, and the stream under interrupts and faults.
//
// The expected streams come from a reference written here, from the steps
// of the number line; it shares no code with the image or the tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"
#include "support/number_lines.h"
#include "support/paths.h"
#include "thrice/board.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using namespace std::string_literals;

// --- The reference -----------------------------------------------------------

constexpr std::array<std::string_view, 30> kWords = {
    "",        "one",     "two",       "three",    "four",     "five",    "six",     "seven",
    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen", "fifteen",
    "sixteen", "seventeen", "eighteen", "nineteen", "",        "ten",     "twenty",  "thirty",
    "forty",   "fifty",   "sixty",     "seventy",  "eighty",   "ninety"};

// One step of the line: when the rest r is above `above`, name r / divisor
// (from the tens half of the table when `tens`), follow it with `after`
// (a single space when empty), keep r mod divisor, and then write `tail`
// when what is left is at most `tail_at_most`.
struct Step {
  std::uint32_t above;
  std::uint32_t divisor;
  bool tens;
  std::string_view after;
  std::uint32_t tail_at_most;
  std::string_view tail;
};

constexpr std::uint32_t kNoTail = 0;

constexpr Step kSteps[] = {
    {999'999'999, 1'000'000'000, false, " billion ", kNoTail, ""},
    {99'999'999, 100'000'000, false, " hundred ", 999'999, "million "},
    {19'999'999, 10'000'000, true, "", 999'999, "million "},
    {999'999, 1'000'000, false, " million ", kNoTail, ""},
    {99'999, 100'000, false, " hundred ", 999, "thousand "},
    {19'999, 10'000, true, "", 999, "thousand "},
    {999, 1'000, false, " thousand ", kNoTail, ""},
    {99, 100, false, " hundred ", kNoTail, ""},
    {19, 10, true, "", kNoTail, ""},
};

// What msg_puts and msg_putc put on the port.
void puts_to(std::string& port, std::string_view text) {
  port += text;
  port += '\0';
}

std::string reference_line(std::uint32_t value) {
  std::string port;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(value));
  puts_to(port, digits);
  puts_to(port, ": ");
  std::uint32_t r = value;
  for (const Step& step : kSteps) {
    if (r <= step.above) continue;
    puts_to(port, kWords[(step.tens ? 20 : 0) + r / step.divisor]);
    if (step.after.empty()) {
      port += ' ';
    } else {
      puts_to(port, step.after);
    }
    r %= step.divisor;
    if (!step.tail.empty() && r <= step.tail_at_most) puts_to(port, step.tail);
  }
  puts_to(port, kWords[r]);
  port += "\r\n";
  return port;
}

// The banner and the first `number_lines` number lines.
std::string reference_stream(std::size_t number_lines) {
  std::string port;
  puts_to(port, "Mult by 3\r\n");
  std::uint32_t n = 3;
  for (std::size_t i = 0; i < number_lines; ++i, n *= 3) port += reference_line(n);
  return port;
}

// The stream up to and including its `lines`-th LF.
std::string first_lines(const std::string& stream, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines; ++i) end = stream.find('\n', end) + 1;
  return stream.substr(0, end);
}

using test::without_nuls;

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    lines.emplace_back(bytes.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char text[8];
    if (c == '\0') {
      out += "\\0";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c > 0x7E) {
      std::snprintf(text, sizeof text, "\\x%02x", c);
      out += text;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Equal byte strings, or where they first part, with that line of each.
testing::AssertionResult same_bytes(std::string_view got, std::string_view want) {
  if (got == want) return testing::AssertionSuccess();
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  const std::size_t line_start = want.substr(0, at).rfind('\n') + 1;  // npos + 1 == 0
  const std::size_t line = static_cast<std::size_t>(std::count(want.begin(), want.begin() + at, '\n')) + 1;
  return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at byte "
                                     << at << " (line " << line << ")\n  got:  \""
                                     << printable(got.substr(line_start, 120)) << "\"\n  want: \""
                                     << printable(want.substr(line_start, 120)) << "\"";
}

// --- The board ---------------------------------------------------------------

constexpr unsigned kV0 = 2;
constexpr unsigned kA0 = 4;
constexpr unsigned kGp = 28;
constexpr unsigned kSp = 29;
constexpr unsigned kRa = 31;

// A free stretch of RAM, far from the image and the stack, for arguments.
constexpr std::uint32_t kScratch = 0x8000;

const LoadedImage* demo_image() {
  static const std::optional<LoadedImage> image = []() -> std::optional<LoadedImage> {
    if (!std::filesystem::exists(test::image_path())) return std::nullopt;
    return load_image_file(test::image_path());
  }();
  return image ? &*image : nullptr;
}

std::uint32_t symbol(std::string_view name) {
  const auto value = demo_image()->symbol(name);
  EXPECT_TRUE(value) << "the image has no symbol " << name;
  return value.value_or(0);
}

// The addresses a routine of the image covers, from its symbol's size.
struct Range {
  std::uint32_t begin = 0, end = 0;
  bool holds(std::uint32_t address) const { return address >= begin && address < end; }
};

Range routine_range(std::string_view name) {
  for (const Symbol& s : demo_image()->symbols) {
    if (s.name == name) return {s.value, s.value + s.size};
  }
  ADD_FAILURE() << "the image has no symbol " << name;
  return {};
}

std::unique_ptr<Machine> boot(MachineConfig config = {}) {
  auto machine = std::make_unique<Machine>(std::move(config));
  load_into(*machine, *demo_image());
  return machine;
}

// Keeps both port streams; stops the run at the `stop_at_lines`-th LF on the
// message port, 0 for never. Notes the number of each LF-storing
// instruction.
class Recorder final : public PortSink {
 public:
  explicit Recorder(const Machine& machine, std::uint64_t stop_at_lines = 0)
      : machine_(machine), stop_at_lines_(stop_at_lines) {}

  bool port_byte(Port port, std::uint8_t byte) override {
    if (port == Port::Console) {
      console.push_back(static_cast<char>(byte));
      return true;
    }
    message.push_back(static_cast<char>(byte));
    if (byte != '\n') return true;
    // The storing instruction retires after this call.
    lf_at.push_back(machine_.counters().instructions + 1);
    return stop_at_lines_ == 0 || lf_at.size() < stop_at_lines_;
  }

  std::string message;
  std::string console;
  std::vector<std::uint64_t> lf_at;

 private:
  const Machine& machine_;
  std::uint64_t stop_at_lines_;
};

// Runs until the recorder has seen `lines` LFs, at most `budget` instructions.
testing::AssertionResult run_lines(Machine& machine, Recorder& recorder, std::uint64_t budget,
                                   Observer* observer = nullptr) {
  machine.set_sink(&recorder);
  const StopReason reason = machine.run(RunLimits{machine.counters().instructions + budget, nullptr}, observer);
  if (reason == StopReason::SinkStop) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "stopped by " << stop_reason_name(reason) << " after "
                                     << machine.counters().instructions << " instructions with "
                                     << recorder.lf_at.size() << " lines";
}

// Keeps the exceptions a run takes.
class ExceptionLog final : public Observer {
 public:
  void on_event(const Event& event) override {
    if (event.kind == Event::Kind::Exception) events.push_back(event);
  }
  std::vector<Event> events;
};

// Counts the retired byte stores to each port.
class PortStoreCounter final : public Observer {
 public:
  void on_event(const Event& event) override {
    if (event.kind != Event::Kind::Retired || !event.stored) return;
    if (event.store_address == board::kMsgPort) ++message;
    if (event.store_address == board::kConsolePort) ++console;
  }
  std::uint64_t message = 0;
  std::uint64_t console = 0;
};

class OnBoard : public testing::Test {
 protected:
  void SetUp() override {
    if (demo_image() == nullptr) GTEST_SKIP() << "no image at " << test::image_path();
  }
};

// --- The stream from reset -----------------------------------------------------

// The first lines from reset, shared by the tests that look at them.
constexpr std::size_t kShortLines = 30;

struct Capture {
  std::string message;
  std::string console;
  Counters counters;
  std::uint32_t status = 0;
  std::string failure;
};

Capture run_from_reset(std::size_t lines) {
  Capture c;
  auto machine = boot();
  Recorder recorder(*machine, lines);
  if (const auto ok = run_lines(*machine, recorder, 1'000 * lines); !ok) c.failure = ok.message();
  c.message = std::move(recorder.message);
  c.console = std::move(recorder.console);
  c.counters = machine->counters();
  c.status = machine->cop0(cop0::kStatus);
  return c;
}

const Capture& short_run() {
  static const Capture run = run_from_reset(kShortLines);
  return run;
}

using ImageStream = OnBoard;

TEST_F(ImageStream, BeginsWithTheBannerAndItsFraming) {
  const Capture& run = short_run();
  ASSERT_EQ(run.failure, "");
  const std::string begin =
      "Mult by 3\r\n\0"
      "0000000003\0: \0three\0\r\n"
      "0000000009\0"s;
  EXPECT_TRUE(same_bytes(run.message.substr(0, begin.size()), begin));
}

TEST_F(ImageStream, FirstLinesReadAsText) {
  const Capture& run = short_run();
  ASSERT_EQ(run.failure, "");
  const std::vector<std::string> lines = split_lines(without_nuls(run.message));
  const auto want = test::first_stream_lines();
  ASSERT_GE(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
}

TEST_F(ImageStream, TwentiethNumberLineAndTheWrapAfterIt) {
  const Capture& run = short_run();
  ASSERT_EQ(run.failure, "");
  const std::vector<std::string> lines = split_lines(without_nuls(run.message));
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
  ASSERT_EQ(lines.size(), kShortLines);
  for (std::size_t i = 0; i < std::size(kWant); ++i) EXPECT_EQ(lines[20 + i], kWant[i]) << "number line " << 20 + i;
}

TEST_F(ImageStream, HundredThousandLinesMatchTheReferenceAndTheConsoleStaysEmpty) {
  constexpr std::size_t kNumberLines = 100'000;
  const Capture run = run_from_reset(kNumberLines + 1);
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(same_bytes(run.message, reference_stream(kNumberLines)));
  // With no event configured, nothing reaches the console and nothing
  // writes Status: it keeps its reset value.
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.counters.exceptions_total(), 0u);
  EXPECT_EQ(run.status, 0u);
}

// --- Routines called on the board ------------------------------------------------

// Calls one routine of the image as a caller would: a0 holds the argument,
// ra returns to idle_loop, where a breakpoint ends the call.
class ImageRoutines : public OnBoard {
 protected:
  struct Call {
    std::string message;
    std::string console;
    std::uint32_t v0 = 0;
    PortStoreCounter stores;
  };

  void SetUp() override {
    OnBoard::SetUp();
    if (IsSkipped()) return;
    machine_ = boot();
    idle_loop_ = symbol("idle_loop");
    machine_->add_breakpoint(idle_loop_);
  }

  Call call(std::string_view routine, std::uint32_t a0) {
    Call result;
    Recorder recorder(*machine_);
    machine_->set_sink(&recorder);
    machine_->set_reg(kA0, a0);
    machine_->set_reg(kV0, 0xDEADBEEF);
    machine_->set_reg(kRa, idle_loop_);
    machine_->set_reg(kSp, board::kStackTop);
    machine_->set_pc(symbol(routine));
    const StopReason reason =
        machine_->run(RunLimits{machine_->counters().instructions + 100'000, nullptr}, &result.stores);
    EXPECT_EQ(reason, StopReason::Breakpoint) << routine << "(" << a0 << ") did not return";
    EXPECT_EQ(machine_->reg(kSp), board::kStackTop) << routine << " did not restore sp";
    result.message = std::move(recorder.message);
    result.console = std::move(recorder.console);
    result.v0 = machine_->reg(kV0);
    return result;
  }

  // Places a NUL-terminated string in free RAM and returns its address.
  std::uint32_t place_string(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    EXPECT_TRUE(machine_->write_memory(kScratch, bytes));
    return kScratch;
  }

  std::string read_string(std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(machine_->read_memory(address, bytes));
    return std::string(bytes.begin(), bytes.end());
  }

  std::unique_ptr<Machine> machine_;
  std::uint32_t idle_loop_ = 0;
};

TEST_F(ImageRoutines, NumberLineForEachExampleValue) {
  for (const test::ExampleLine& c : test::example_lines()) {
    const Call line = call("print_number_line", c.value);
    EXPECT_EQ(without_nuls(line.message), c.text) << c.value;
    EXPECT_EQ(reference_line(c.value), line.message) << "the reference disagrees for " << c.value;
    EXPECT_EQ(line.console, "");
  }
}

TEST_F(ImageRoutines, NumberLineFor27ByteForByte) {
  EXPECT_TRUE(same_bytes(call("print_number_line", 27).message,
                         "0000000027\0: \0twenty\0 seven\0\r\n"s));
}

TEST_F(ImageRoutines, NumberLineEdgeCases) {
  // Zero: the ten zeros, ": ", the empty word's 0x00 and CR LF, nothing else.
  EXPECT_TRUE(same_bytes(call("print_number_line", 0).message, "0000000000\0: \0\0\r\n"s));

  for (std::uint32_t round : {100u, 1000u, 20000u, 100000u, 1000000u, 20000000u, 100000000u, 1000000000u}) {
    const std::string text = without_nuls(call("print_number_line", round).message);
    EXPECT_TRUE(text.ends_with(" \r\n")) << printable(text);
  }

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
    EXPECT_EQ(without_nuls(call("print_number_line", t.value).message).substr(12), t.words + "\r\n"s) << t.value;
  }

  for (std::uint32_t big : {1000000000u, 1999999999u, 2000000000u, 3141592653u, 4000000000u, 4294967295u}) {
    const std::string words = without_nuls(call("print_number_line", big).message).substr(12);
    EXPECT_TRUE(words.starts_with(std::string(kWords[big / 1000000000]) + " billion ")) << words;
  }
}

TEST_F(ImageRoutines, NumberLineMatchesTheReferenceAcrossTheRange) {
  std::vector<std::uint32_t> values;
  // Every group edge: each power of ten, the values next to it, and the
  // first and last of each run of teens and tens.
  for (std::uint64_t p = 1; p <= 1'000'000'000; p *= 10) {
    for (std::uint64_t k : {1ull, 2ull, 9ull, 10ull, 11ull, 19ull, 20ull, 21ull, 99ull}) {
      for (std::int64_t d : {-1, 0, 1}) {
        const std::uint64_t v = p * k + d;
        if (v <= 0xFFFFFFFFu) values.push_back(static_cast<std::uint32_t>(v));
      }
    }
  }
  // Each side of the points where "million " and "thousand " follow a
  // hundreds or tens word of their own group, or do not.
  for (std::uint64_t high : {1u, 10u, 19u, 20u, 99u, 100u, 101u, 110u, 119u, 120u, 999u, 1000u, 4294u}) {
    for (std::uint64_t low : {0u, 1u, 19u, 20u, 999u, 1000u, 999'999u}) {
      for (std::uint64_t v : {high * 1'000'000 + low, high * 1'000 + low % 1'000}) {
        if (v <= 0xFFFFFFFFu) values.push_back(static_cast<std::uint32_t>(v));
      }
    }
  }
  values.push_back(0xFFFFFFFFu);
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i) {
    x = x * 1664525u + 1013904223u;
    values.push_back(x);
  }
  for (std::uint32_t v : values) {
    const Call line = call("print_number_line", v);
    ASSERT_TRUE(same_bytes(line.message, reference_line(v))) << "value " << v;
    EXPECT_EQ(without_nuls(line.message).find("  "), std::string::npos) << v;
  }
}

TEST_F(ImageRoutines, FormatDecimal10FillsTheBufferAndReturnsIt) {
  const std::uint32_t buffer = symbol("decimal_buffer");
  struct Case {
    std::uint32_t value;
    std::string text;
  };
  for (const Case& c : {Case{0, "0000000000\0"s}, Case{4294967295u, "4294967295\0"s}, Case{27, "0000000027\0"s}}) {
    const Call first = call("format_decimal10", c.value);
    EXPECT_EQ(first.v0, buffer);
    EXPECT_EQ(read_string(first.v0, 11), c.text);
    EXPECT_EQ(first.message + first.console, "") << "format_decimal10 writes no port";
  }

  // A second call overwrites what the first returned.
  const std::uint32_t first = call("format_decimal10", 4294967295u).v0;
  const std::uint32_t second = call("format_decimal10", 0).v0;
  EXPECT_EQ(first, second);
  EXPECT_EQ(read_string(first, 11), "0000000000\0"s);
}

TEST_F(ImageRoutines, PortRoutinesStoreExactlyTheirBytes) {
  struct Case {
    const char* routine;
    std::uint32_t code;  // the character code, for the putc routines
    const char* text;    // the string, for the puts routines; nullptr for putc
    std::string message;
    std::string console;
  };
  const Case kCases[] = {
      {"msg_puts", 0, "", "\0"s, ""},
      {"msg_puts", 0, "ab", "ab\0"s, ""},
      {"msg_putc", 0x20, nullptr, " ", ""},
      {"msg_putc", 0x0D, nullptr, "\r", ""},
      {"msg_putc", 0x141, nullptr, "A", ""},
      {"msg_putc", 0xFFFFFF00u, nullptr, "\0"s, ""},
      {"console_putc", 0x2E, nullptr, "", "."},
      {"console_putc", 0x141, nullptr, "", "A"},
      {"console_puts", 0, "", "", ""},
      {"console_puts", 0, "ab", "", "ab"},
  };
  for (const Case& c : kCases) {
    const std::uint32_t a0 = c.text != nullptr ? place_string(c.text) : c.code;
    const Call done = call(c.routine, a0);
    EXPECT_EQ(done.message, c.message) << c.routine << " " << (c.text ? c.text : std::to_string(c.code));
    EXPECT_EQ(done.console, c.console) << c.routine << " " << (c.text ? c.text : std::to_string(c.code));
    if (c.routine == "console_puts"s) {
      EXPECT_EQ(done.v0, 0u) << "console_puts returns 0";
    }
  }
}

TEST_F(ImageRoutines, StringsCostOneStorePerByteAndMsgPutsOneMore) {
  for (std::size_t n : {1u, 2u, 7u, 100u, 1000u}) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(0x21 + i % 94);
    const std::uint32_t at = place_string(text);

    const Call msg = call("msg_puts", at);
    EXPECT_EQ(msg.stores.message, n + 1) << n;
    EXPECT_EQ(msg.stores.console, 0u);
    EXPECT_EQ(msg.message, text + '\0');

    const Call console = call("console_puts", at);
    EXPECT_EQ(console.stores.console, n) << n;
    EXPECT_EQ(console.stores.message, 0u);
    EXPECT_EQ(console.console, text);
    EXPECT_EQ(console.v0, 0u);
  }
}

TEST_F(ImageRoutines, SetStatusWritesStatus) {
  for (std::uint32_t value : {0x00000001u, 0x0000FF01u, 0x10000000u, 0x00000000u}) {
    const Call done = call("set_status", value);
    EXPECT_EQ(machine_->cop0(cop0::kStatus), value);
    EXPECT_EQ(done.message + done.console, "");
  }
}

// --- Start-up --------------------------------------------------------------------

using ImageStartup = OnBoard;

TEST_F(ImageStartup, MainIsEnteredWithTheStackSetAndTheZeroedRegionClear) {
  const LoadSegment& data = demo_image()->segments.back();
  const std::uint32_t begin = data.vaddr + static_cast<std::uint32_t>(data.bytes.size());
  const std::uint32_t end = data.vaddr + data.memsz;
  ASSERT_LT(begin, end) << "the image has no zero-initialised region";
  EXPECT_EQ(symbol("bss_start"), begin);
  EXPECT_EQ(symbol("bss_end"), end);
  EXPECT_GE(symbol("decimal_buffer"), begin);
  EXPECT_LE(symbol("decimal_buffer") + 11, end);

  auto machine = boot();
  // Memory that held something before reset: reset_entry must clear it.
  const std::vector<std::uint8_t> junk(end - begin, 0xA5);
  ASSERT_TRUE(machine->write_memory(begin, junk));
  machine->add_breakpoint(symbol("main"));
  ASSERT_EQ(machine->run(RunLimits{1000, nullptr}), StopReason::Breakpoint);

  EXPECT_EQ(machine->pc(), symbol("main"));
  EXPECT_EQ(machine->reg(kSp), board::kStackTop);
  EXPECT_EQ(machine->reg(kGp), 0u);
  EXPECT_EQ(machine->reg(kRa), symbol("idle_loop")) << "main returns into idle_loop";
  std::vector<std::uint8_t> region(end - begin);
  ASSERT_TRUE(machine->read_memory(begin, region));
  EXPECT_EQ(region, std::vector<std::uint8_t>(end - begin, 0));
}

// --- Interrupts and faults ----------------------------------------------------------

using ImageExceptions = OnBoard;

// Status 1 at reset enables the board's interrupt line from the start; the
// image itself never enables it.
constexpr std::uint32_t kInterruptsOn = cop0::kStatusIEc;

TEST_F(ImageExceptions, PeriodicTicksLeaveTheStreamUnchanged) {
  constexpr std::size_t kLines = 30;  // past the wrap after number line 20
  const std::string want = first_lines(reference_stream(kLines), kLines);
  const Range msg_puts = routine_range("msg_puts");
  std::uint64_t in_msg_puts = 0, in_delay_slot = 0;
  // From a tick of 9, which leaves two instructions of the main flow between
  // the handler's return and the next interrupt, to ticks far apart; odd and
  // prime periods so that interrupts fall on every kind of instruction.
  for (std::uint64_t tick : {9u, 10u, 11u, 13u, 17u, 31u, 97u, 101u, 257u, 1000u, 4099u}) {
    MachineConfig config;
    config.reset_status = kInterruptsOn;
    config.tick = tick;
    auto machine = boot(config);
    Recorder recorder(*machine, kLines);
    ExceptionLog log;
    ASSERT_TRUE(run_lines(*machine, recorder, 2'000'000, &log)) << "tick " << tick;
    EXPECT_TRUE(same_bytes(recorder.message, want)) << "tick " << tick;
    const std::uint64_t interrupts = machine->counters().interrupts();
    EXPECT_GT(interrupts, machine->counters().instructions / tick / 2) << "tick " << tick;
    EXPECT_EQ(recorder.console.size(), interrupts) << "tick " << tick;
    EXPECT_EQ(recorder.console.find_first_not_of('.'), std::string::npos);
    EXPECT_EQ(machine->counters().exceptions_total(), interrupts);
    for (const Event& e : log.events) {
      if (msg_puts.holds(e.pc)) ++in_msg_puts;
      if (e.cause & cop0::kCauseBD) ++in_delay_slot;
    }
  }
  // The periods above did interrupt msg_puts and delay-slot instructions.
  EXPECT_GT(in_msg_puts, 0u);
  EXPECT_GT(in_delay_slot, 0u);
}

TEST_F(ImageExceptions, TicksFasterThanTheHandlerStarveTheMainFlow) {
  // The handler retires seven instructions with interrupts off and turns
  // them back on in its last one. A tick of 7 or less always has a request
  // pending by then, so the interrupted instruction never runs; with a tick
  // of 8 one instruction runs between interrupts, which is never enough to
  // leave a branch, whose delay slot is then the victim and sends EPC back
  // to the branch. Every interrupt still prints its ".".
  for (std::uint64_t tick : {1u, 2u, 3u, 7u, 8u}) {
    MachineConfig config;
    config.reset_status = kInterruptsOn;
    config.tick = tick;
    auto machine = boot(config);
    Recorder recorder(*machine);
    machine->set_sink(&recorder);
    machine->run_to(10'000);
    const std::uint32_t stuck_at = machine->cop0(cop0::kEpc);
    machine->run_to(20'000);
    EXPECT_EQ(recorder.message, "") << "tick " << tick;
    EXPECT_EQ(machine->cop0(cop0::kEpc), stuck_at) << "tick " << tick;
    const std::uint64_t interrupts = machine->counters().interrupts();
    EXPECT_LE(interrupts - recorder.console.size(), 1u) << "a mark for each, but the one being handled";
    EXPECT_EQ(recorder.console.find_first_not_of('.'), std::string::npos);
    EXPECT_GE(interrupts, 20'000u / 8 - 1) << "tick " << tick;
  }
}

TEST_F(ImageExceptions, NoInterruptIsTakenWhileStatusHoldsItsResetValue) {
  MachineConfig config;
  config.tick = 97;
  auto machine = boot(config);
  Recorder recorder(*machine, 10);
  ASSERT_TRUE(run_lines(*machine, recorder, 100'000));
  EXPECT_TRUE(same_bytes(recorder.message, first_lines(reference_stream(9), 10)));
  EXPECT_EQ(recorder.console, "");
  EXPECT_TRUE(machine->interrupt_pending());
}

TEST_F(ImageExceptions, AnInterruptAtEachInstructionOfTheFirstNumberLine) {
  // Where the first number line starts and ends, by instruction count.
  std::uint64_t banner_lf = 0, line_lf = 0;
  {
    auto machine = boot();
    Recorder recorder(*machine, 2);
    ASSERT_TRUE(run_lines(*machine, recorder, 10'000));
    banner_lf = recorder.lf_at[0];
    line_lf = recorder.lf_at[1];
  }
  ASSERT_LT(banner_lf + 100, line_lf);

  const std::string want = first_lines(reference_stream(2), 3);
  const Range msg_puts = routine_range("msg_puts");
  std::uint64_t in_msg_puts = 0, in_delay_slot = 0;
  // A request at count K interrupts instruction K + 1: from the one after
  // the banner's LF store to the store of the line's own LF.
  for (std::uint64_t k = banner_lf; k < line_lf; ++k) {
    MachineConfig config;
    config.reset_status = kInterruptsOn;
    config.irq_at = {k};
    auto machine = boot(config);
    Recorder recorder(*machine, 3);
    ExceptionLog log;
    ASSERT_TRUE(run_lines(*machine, recorder, 10'000, &log)) << "K " << k;
    ASSERT_TRUE(same_bytes(recorder.message, want)) << "K " << k;
    ASSERT_EQ(recorder.console, ".") << "K " << k;
    ASSERT_EQ(machine->counters().interrupts(), 1u) << "K " << k;
    ASSERT_EQ(log.events.size(), 1u);
    ASSERT_EQ(log.events[0].count, k);
    if (msg_puts.holds(log.events[0].pc)) ++in_msg_puts;
    if (log.events[0].cause & cop0::kCauseBD) ++in_delay_slot;
  }
  EXPECT_GT(in_msg_puts, 50u);
  EXPECT_GT(in_delay_slot, 10u);
}

TEST_F(ImageExceptions, ARequestDuringTheHandlerIsTakenRightAfterIt) {
  constexpr std::uint64_t kFirst = 400;
  const std::string want = first_lines(reference_stream(3), 4);
  struct Case {
    std::uint64_t second;  // counts after kFirst
    std::uint64_t interrupts;
  };
  // The handler retires kFirst + 1 .. kFirst + 7 with interrupts off: a
  // request made then waits and is taken as soon as it returns, before the
  // interrupted instruction. Two requests at one count merge into one.
  for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{3, 2}, Case{6, 2}, Case{7, 2}, Case{8, 2}}) {
    MachineConfig config;
    config.reset_status = kInterruptsOn;
    config.irq_at = {kFirst, kFirst + c.second};
    auto machine = boot(config);
    Recorder recorder(*machine, 4);
    ExceptionLog log;
    ASSERT_TRUE(run_lines(*machine, recorder, 10'000, &log));
    EXPECT_TRUE(same_bytes(recorder.message, want)) << "second request at +" << c.second;
    EXPECT_EQ(recorder.console, std::string(c.interrupts, '.')) << "second request at +" << c.second;
    ASSERT_EQ(log.events.size(), c.interrupts);
    if (c.interrupts == 2 && c.second <= 7) {
      EXPECT_EQ(log.events[1].count, kFirst + 7) << "taken as the handler returns";
      EXPECT_EQ(log.events[1].epc, log.events[0].epc) << "the same victim again";
    }
  }
}

// Places in the main flow for a recurring fault, and how many instructions
// retire per fault there: the handler's seven, plus the branch that runs
// again each time when the faulting instruction is in its delay slot.
struct FaultSite {
  std::uint32_t address;
  std::uint64_t per_fault;
};

std::vector<FaultSite> fault_sites(const Machine& machine) {
  auto word_at = [&](std::uint32_t address) {
    std::array<std::uint8_t, 4> b{};
    EXPECT_TRUE(machine.read_memory(address, b));
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  };
  auto first = [&](std::string_view routine, Op op) {
    const Range range = routine_range(routine);
    for (std::uint32_t a = range.begin; a < range.end; a += 4) {
      if (decode(word_at(a)) == op) return a;
    }
    ADD_FAILURE() << "no " << mnemonic(op) << " in " << routine;
    return range.begin;
  };
  const std::uint32_t call = first("print_number_line", Op::Jal);
  return {
      {symbol("print_number_line"), 7},
      {call, 7},
      {call + 4, 8},  // the call's delay slot
      {first("msg_puts", Op::Sb), 8},  // the byte loop's branch delay slot
      {symbol("main"), 7},
  };
}

// Runs to `count`, then on to the end of the handler if the run stopped
// inside it, so that every exception taken has stored its mark.
void run_past_handler(Machine& machine, std::uint64_t count) {
  machine.run_to(count);
  const Range handler = routine_range("exception_entry");
  while (handler.holds(machine.pc()) || machine.in_delay_slot()) machine.step();
}

TEST_F(ImageExceptions, ARecurringFaultPrintsMarksWithoutEnd) {
  const auto plain = boot();
  for (const FaultSite& site : fault_sites(*plain)) {
    // The stream up to the first time the instruction is about to run.
    auto reference = boot();
    Recorder before(*reference);
    reference->set_sink(&before);
    reference->add_breakpoint(site.address);
    ASSERT_EQ(reference->run(RunLimits{100'000, nullptr}), StopReason::Breakpoint) << site.address;

    for (ExcCode kind : {ExcCode::Sys, ExcCode::RI, ExcCode::Ov}) {
      MachineConfig config;
      config.recurring_faults = {RecurringFault{kind, site.address}};
      auto machine = boot(config);
      Recorder recorder(*machine);
      machine->set_sink(&recorder);
      run_past_handler(*machine, 20'000);
      const std::uint64_t marks = recorder.console.size();
      EXPECT_EQ(recorder.message, before.message) << "fault at " << site.address;
      run_past_handler(*machine, 40'000);
      EXPECT_EQ(recorder.message, before.message) << "the stream grew past the fault at " << site.address;
      EXPECT_EQ(recorder.console.find_first_not_of('.'), std::string::npos);
      EXPECT_EQ(recorder.console.size(), machine->counters().exceptions[static_cast<std::size_t>(kind)]);
      EXPECT_EQ(recorder.console.size(), machine->counters().exceptions_total());
      const std::uint64_t grown = recorder.console.size() - marks;
      EXPECT_GE(grown, 20'000 / site.per_fault - 1) << "fault at " << site.address;
      EXPECT_LE(grown, 20'000 / site.per_fault + 1) << "fault at " << site.address;
    }
  }
}

TEST_F(ImageExceptions, StatusReadsOneAfterTheFirstException) {
  constexpr std::uint64_t kAt = 500;
  const std::string want = first_lines(reference_stream(12), 13);
  for (std::uint32_t reset_status : {0x00000000u, 0x0000FF01u, 0x0000FF00u, 0x10000000u}) {
    for (ExcCode kind : {ExcCode::Ov, ExcCode::Sys, ExcCode::Bp, ExcCode::Int}) {
      MachineConfig config;
      config.reset_status = reset_status;
      config.faults = {InjectedFault{kind, kAt}};
      auto machine = boot(config);
      Recorder recorder(*machine, 13);
      machine->set_sink(&recorder);
      machine->run_to(kAt);
      EXPECT_EQ(machine->cop0(cop0::kStatus), reset_status) << "Status keeps its reset value until then";
      EXPECT_EQ(recorder.console, "");
      // The handler's seven instructions, the last writing Status.
      machine->run_to(kAt + 7);
      EXPECT_EQ(machine->cop0(cop0::kStatus), 1u) << "reset Status " << reset_status;
      EXPECT_EQ(recorder.console, ".");
      ASSERT_TRUE(run_lines(*machine, recorder, 100'000));
      EXPECT_TRUE(same_bytes(recorder.message, want));
      EXPECT_EQ(recorder.console, ".");
      EXPECT_EQ(machine->cop0(cop0::kStatus), 1u);
    }
  }
}

}  // namespace
}  // namespace thrice
