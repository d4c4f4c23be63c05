// The built image running on the board, compared byte for byte with what it
// must write: a long run from reset, each routine called on its own (the
// decimal formatter, the port and Status routines), the state main is
// entered with, and the stream under interrupts and faults. The number
// line and the stream's content are in number_line_test.cpp.
//
// The expected streams come from the model in support/number_lines, which
// shares no code with the image or the tools.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_board.h"
#include "support/number_lines.h"
#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

using namespace std::string_literals;

// --- The board ---------------------------------------------------------------

using test::boot;
using test::demo_image;
using test::OnBoard;
using test::Range;
using test::Recorder;
using test::routine_range;
using test::run_lines;
using test::same_bytes;
using test::mips_reg::kGp;
using test::mips_reg::kRa;
using test::mips_reg::kSp;

std::uint32_t symbol(std::string_view name) { return test::image_symbol(name); }

// The stream from reset up to and including its `lines`-th LF.
std::string first_lines_of_model(std::size_t lines) {
  return test::first_lines(test::model_stream(lines), lines);
}

// A free stretch of RAM, far from the image and the stack, for arguments.
constexpr std::uint32_t kScratch = 0x8000;

// Keeps the exceptions a run takes.
class ExceptionLog final : public Observer {
 public:
  void on_event(const Event& event) override {
    if (event.kind == Event::Kind::Exception) events.push_back(event);
  }
  std::vector<Event> events;
};

// --- The stream from reset -----------------------------------------------------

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

using ImageStream = OnBoard;

TEST_F(ImageStream, HundredThousandLinesMatchTheReferenceAndTheConsoleStaysEmpty) {
  constexpr std::size_t kNumberLines = 100'000;
  const Capture run = run_from_reset(kNumberLines + 1);
  ASSERT_EQ(run.failure, "");
  EXPECT_TRUE(same_bytes(run.message, test::model_stream(kNumberLines)));
  // With no event configured, nothing reaches the console and nothing
  // writes Status: it keeps its reset value.
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.counters.exceptions_total(), 0u);
  EXPECT_EQ(run.status, 0u);
}

// --- Routines called on the board ------------------------------------------------

// Calls one routine of the image as a caller would.
class ImageRoutines : public OnBoard {
 protected:
  using Call = test::RoutineCaller::Call;

  void SetUp() override {
    OnBoard::SetUp();
    if (IsSkipped()) return;
    caller_ = std::make_unique<test::RoutineCaller>();
    machine_ = &caller_->machine();
  }

  Call call(std::string_view routine, std::uint32_t a0) { return caller_->call(routine, a0); }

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

  std::unique_ptr<test::RoutineCaller> caller_;
  Machine* machine_ = nullptr;
};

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

// msg_puts goes sixteen bytes a turn when the string starts on a word
// boundary and a byte at a time otherwise; the NUL can fall on any byte of a word.
// Strings that end on the last byte below MSG_PORT or below the top of RAM,
// or start right after MSG_PORT, must not make it touch what lies beyond.
TEST_F(ImageRoutines, MsgPutsStoresEveryStringAtEveryAlignment) {
  struct Place {
    const char* where;
    std::uint32_t first;  // the address of the string's first byte, for a length
    bool ends_there;      // `first` is where the NUL goes instead
  };
  const Place places[] = {
      {"scratch RAM", kScratch, false},
      {"NUL just below MSG_PORT", board::kMsgPort - 1, true},
      {"start right after MSG_PORT", board::kMsgPort + 1, false},
      {"NUL on the last byte of RAM", board::kRamEnd - 1, true},
  };
  for (const Place& place : places) {
    for (std::uint32_t offset = 0; offset < 4; ++offset) {
      // Up to two and a half turns of sixteen bytes: the NUL on every byte
      // of each word, across each turn's end and into the next turn.
      for (std::size_t n = 0; n <= 40; ++n) {
        std::string text(n, '\0');
        for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i + offset) % 26);
        const std::uint32_t at = place.ends_there ? place.first - static_cast<std::uint32_t>(n) - offset
                                                  : place.first + offset;
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        ASSERT_TRUE(machine_->write_memory(at, bytes)) << place.where;
        const Call done = call("msg_puts", at);
        const std::string what = std::string(place.where) + ", " + std::to_string(n) + " bytes at 0x" +
                                 std::to_string(at);
        EXPECT_EQ(done.message, text + '\0') << what;
        EXPECT_EQ(done.stores.message, n + 1) << what;
        // A load that reached a port or a hole would have taken an exception,
        // whose handler writes a mark here.
        EXPECT_EQ(done.console, "") << what;
      }
    }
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
  const std::string want = first_lines_of_model(kLines);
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
  EXPECT_TRUE(same_bytes(recorder.message, first_lines_of_model(10)));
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

  const std::string want = first_lines_of_model(3);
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
  const std::string want = first_lines_of_model(4);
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
    return load_be32(b.data());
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
  const std::string want = first_lines_of_model(13);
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
