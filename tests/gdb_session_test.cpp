// Real debugging sessions: `thrice run --gdb 127.0.0.1:0` on the demo image,
// driven by gdb-multiarch in batch mode (or, for Ctrl-C, by a raw client),
// with the port the tool chose read from its stderr.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "thrice/bytes.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/bytes.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;
constexpr auto kTimeout = std::chrono::seconds(60);

std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", v);
  return text;
}

// `thrice run ...` in the background: stdout to a file, stderr read as it
// comes, so the test learns the port before it starts the debugger.
class Tool {
 public:
  Tool(const fs::path& dir, const std::vector<std::string>& args) : process_(argv(args), options(dir)) {}

  // The port from "thrice: gdb: listening on 127.0.0.1:PORT"; 0 when the
  // tool ended or said nothing of the kind in time.
  int port() {
    static const std::regex kListening("thrice: gdb: listening on 127\\.0\\.0\\.1:([0-9]+)\n");
    std::smatch match;
    if (!process_.wait_for([&] { return std::regex_search(process_.err(), match, kListening); })) return 0;
    return std::stoi(match[1]);
  }

  void interrupt() { process_.signal(SIGINT); }
  void signal(int number) { process_.signal(number); }

  // Waits for the tool to end; fails the test if it does not.
  void finish() {
    const test::ProcessResult result = process_.finish();
    exit_code = result.exit_code;
    term_signal = result.term_signal;
    out = result.out;
  }

  const std::string& err() const { return process_.err(); }
  std::string out;
  int exit_code = -1;
  int term_signal = 0;

 private:
  static std::vector<std::string> argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::tool_path(), "run"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static test::ProcessOptions options(const fs::path& dir) {
    test::ProcessOptions options;
    options.timeout = kTimeout;
    options.stdout_path = (dir / "stdout").string();
    return options;
  }

  test::Process process_;
};

class GdbSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("thrice-gdb-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    image_ = load_image_file(test::image_path());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void require_gdb() {
    if (test::gdb_multiarch().empty()) GTEST_SKIP() << "gdb-multiarch not found";
  }

  // Points gdb at the tool, runs the setup commands, connects and runs the
  // commands; returns gdb's output. The tool has ended when this returns.
  std::string debug(Tool& tool, const std::vector<std::string>& commands,
                    const std::vector<std::string>& setup = {"file " + test::image_path()}) {
    const int port = tool.port();
    EXPECT_GT(port, 0) << tool.err();
    if (port == 0) return {};
    std::vector<std::string> argv = {test::gdb_multiarch(), "-nx", "-batch", "-ex", "set pagination off"};
    std::vector<std::string> all = setup;
    all.push_back("target remote 127.0.0.1:" + std::to_string(port));
    all.insert(all.end(), commands.begin(), commands.end());
    for (const std::string& command : all) {
      argv.push_back("-ex");
      argv.push_back(command);
    }
    test::ProcessOptions options;
    options.timeout = kTimeout;
    options.cwd = gdb_cwd_;
    const test::ProcessResult gdb = test::run_process(argv, options);
    EXPECT_TRUE(gdb.exited(0)) << test::describe(argv, gdb);
    tool.finish();
    return gdb.out + gdb.err;
  }

  Tool start(const std::vector<std::string>& options) {
    std::vector<std::string> args = {test::image_path(), "--gdb", "127.0.0.1:0"};
    args.insert(args.end(), options.begin(), options.end());
    return Tool(dir_, args);
  }

  // The same run without a debugger.
  test::ProcessResult plain_run(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {test::tool_path(), "run", test::image_path()};
    argv.insert(argv.end(), options.begin(), options.end());
    return test::run_process(argv);
  }

  // The last line of a stderr text: the tool's report of why it stopped.
  static std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
  }

  // gdb with the debug file, started where the reference (docs/reference.md) starts it: the
  // repository root, against which the debug information names the sources.
  std::vector<std::string> with_debug_file() {
    gdb_cwd_ = test::source_dir();
    return {"file " + test::debug_file_path()};
  }

  fs::path dir_;
  LoadedImage image_;
  std::string gdb_cwd_;
};

TEST_F(GdbSessionTest, BreakpointShowsTheArgumentAndFinishReturnsAfterTheFirstLine) {
  require_gdb();
  Tool tool = start({"--lines", "100"});
  const std::string gdb = debug(tool, {"break print_number_line", "continue", "info registers", "finish", "kill"});
  EXPECT_NE(gdb.find("Breakpoint 1, "), std::string::npos) << gdb;
  // The a0 column of the first row of `info registers` holds the argument.
  std::smatch row;
  ASSERT_TRUE(std::regex_search(gdb, row, std::regex(R"(R0 +(?:[0-9a-f]{8} ){4}([0-9a-f]{8}))"))) << gdb;
  EXPECT_EQ(row[1], "00000003");
  // finish returns to the caller.
  EXPECT_NE(gdb.find(" in main ()", gdb.find("Breakpoint 1, ")), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000003: three\r\n");
  EXPECT_EQ(tool.term_signal, 0);
  // A kill from the debugger ends the run normally.
  EXPECT_EQ(tool.exit_code, 0) << tool.err();
  EXPECT_TRUE(last_line(tool.err()).starts_with("thrice: stopped: killed by the debugger after ")) << tool.err();
}

TEST_F(GdbSessionTest, StepiRunsABranchWithItsDelaySlot) {
  require_gdb();
  // The first jump and link in main, and what the board holds once it and
  // its delay slot have run.
  const auto main_address = image_.symbol("main");
  ASSERT_TRUE(main_address);
  const std::vector<std::uint8_t> memory = image_.memory(board::kRamEnd);
  auto word_at = [&](std::uint32_t a) {
    return load_be32(&memory.at(a));
  };
  std::uint32_t jal = *main_address;
  constexpr unsigned kJalOpcode = 3;
  while (word_at(jal) >> 26 != kJalOpcode) jal += 4;

  Machine machine;
  for (const LoadSegment& segment : image_.segments) {
    std::vector<std::uint8_t> bytes = segment.bytes;
    bytes.resize(segment.memsz);
    ASSERT_TRUE(machine.write_memory(segment.vaddr, bytes));
  }
  machine.reset();
  machine.add_breakpoint(jal);
  ASSERT_EQ(machine.run(), StopReason::Breakpoint);
  machine.step();
  ASSERT_TRUE(machine.in_delay_slot());
  machine.step();
  std::string expected = "regs";
  for (unsigned i = 0; i < 32; ++i) expected.append(" ").append(hex32(machine.reg(i)));
  expected += " " + hex32(machine.pc());

  std::string printf_command = "printf \"regs";
  std::string printf_args;
  for (unsigned i = 0; i < 32; ++i) {
    printf_command += " 0x%x";
    printf_args += ", $r" + std::to_string(i);
  }
  printf_command += " 0x%x\\n\"" + printf_args + ", $pc";

  Tool tool = start({"--lines", "100"});
  const std::string gdb = debug(tool, {"break *" + hex32(jal), "continue", "stepi", printf_command, "kill"});
  EXPECT_NE(gdb.find(expected + "\n"), std::string::npos) << "expected " << expected << " in\n" << gdb;
  EXPECT_EQ(machine.reg(31), jal + 8);
}

// gdb steps by a breakpoint at the next instruction; a step that meets an
// exception still stops at the vector, with EPC and Cause set, and one that
// meets a fault recurring on every try returns.
TEST_F(GdbSessionTest, StepiThatMeetsAnExceptionStopsAtTheVector) {
  require_gdb();
  // The instructions that retire as numbers 29 and 30 (an interrupt
  // requested at count 30 comes in after the second), and the one after
  // them, the interrupt's victim.
  Machine machine;
  load_into(machine, image_);
  machine.run_to(28);
  const std::uint32_t before = machine.pc();
  machine.run_to(29);
  const std::uint32_t interrupted = machine.pc();
  machine.run_to(30);
  const std::uint32_t victim = machine.pc();
  const auto line = image_.symbol("print_number_line");
  ASSERT_TRUE(line);

  // gdb steps off a breakpoint in one way (it lifts the breakpoint and
  // resumes the one thread) and from anywhere else in another (all
  // breakpoints in place, a plain continue): both are covered.
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::uint32_t at;           // the breakpoint
    int steps_before;           // stepi that meet no exception
    std::uint32_t epc;
    std::uint32_t cause;
  };
  const std::vector<Case> cases = {
      {"interrupt, from a breakpoint", {"--status", "1", "--irq-at", "30"}, interrupted, 0, victim, 0},
      {"interrupt, from a step", {"--status", "1", "--irq-at", "30"}, before, 1, victim, 0},
      {"recurring fault", {"--fault-at", "Sys@print_number_line"}, *line, 0, *line, 8u << 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--lines", "3"});
    Tool tool = start(options);
    std::vector<std::string> commands = {"break *" + hex32(c.at), "continue"};
    for (int i = 0; i < c.steps_before; ++i) commands.push_back("stepi");
    commands.insert(commands.end(), {"stepi", "printf \"at %x epc %x cause %x\\n\", $pc, $epc, $cause", "bt",
                                     "stepi", "printf \"then %x\\n\", $pc", "kill"});
    const std::string gdb = debug(tool, commands, with_debug_file());
    // The vector has frame information: the backtrace ends there, and gdb
    // finds the start of the routine.
    EXPECT_NE(gdb.find("#0  exception_entry () at ./boot/start.S:"), std::string::npos) << gdb;
    EXPECT_EQ(gdb.find("#1"), std::string::npos) << gdb;
    EXPECT_EQ(gdb.find("find the start of the function"), std::string::npos) << gdb;
    char expected[128];
    std::snprintf(expected, sizeof expected, "at 3c epc %x cause %x\n", c.epc, c.cause);
    EXPECT_NE(gdb.find(expected), std::string::npos) << "expected " << expected << " in\n" << gdb;
    // The next step runs the handler's first instruction.
    EXPECT_NE(gdb.find("then 40\n"), std::string::npos) << gdb;
    // Only that one ran: no console byte, only the tool's own two lines.
    EXPECT_TRUE(std::regex_match(tool.err(), std::regex("thrice: gdb: listening on [^\n]*\nthrice: stopped: [^\n]*\n")))
        << tool.err();
  }
}

// The lines of a source file; element n is line n.
std::vector<std::string> source_lines(const std::string& relative) {
  std::ifstream in(test::source_dir() + "/" + relative);
  std::vector<std::string> lines(1);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Source-level debugging with the debug file: a breakpoint by name at the
// first line of print_number_line, `next` line by line, `list` and the
// locals, and stepping through the reset code without a warning.
TEST_F(GdbSessionTest, TheDebugFileStepsThroughPrintNumberLineBySourceLine) {
  require_gdb();
  const std::vector<std::string> number_line = source_lines("render/number_line.cpp");
  const std::vector<std::string> start_s = source_lines("boot/start.S");
  ASSERT_GT(number_line.size(), 1u);
  ASSERT_GT(start_s.size(), 1u);

  Tool tool = start({"--lines", "3"});
  const std::string gdb = debug(tool,
                                {"stepi", "stepi", "break print_number_line", "continue", "echo @next\\n", "next",
                                 "echo @next\\n", "next", "echo @list\\n", "list", "echo @locals\\n", "info locals",
                                 "delete", "continue"},
                                with_debug_file());
  EXPECT_EQ(gdb.find("No debugging symbols"), std::string::npos) << gdb;
  EXPECT_EQ(gdb.find("find the start of the function"), std::string::npos) << gdb;
  // "N\tTEXT" where TEXT is line N of the file.
  const std::regex shown_line(R"(\n([0-9]+)\t([^\n]*)(?=\n))");
  auto shows_line_of = [&](std::string_view text, const std::vector<std::string>& file) {
    std::vector<std::size_t> numbers;
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), shown_line); it != std::sregex_iterator(); ++it) {
      const std::size_t n = std::stoul((*it)[1]);
      if (n < file.size() && file[n] == (*it)[2].str()) numbers.push_back(n);
    }
    return numbers;
  };
  // Each step in the reset code shows its source line: the first two
  // instructions' lines, in order.
  const std::vector<std::size_t> reset_lines = shows_line_of(gdb.substr(0, gdb.find("Breakpoint 1 at")), start_s);
  ASSERT_EQ(reset_lines.size(), 3u) << gdb;
  EXPECT_TRUE(start_s[reset_lines[0]].find("move    $gp, $zero") != std::string::npos) << gdb;
  EXPECT_LT(reset_lines[0], reset_lines[1]);
  EXPECT_LT(reset_lines[1], reset_lines[2]);

  std::smatch hit;
  ASSERT_TRUE(std::regex_search(
      gdb, hit, std::regex(R"(Breakpoint 1, thrice::print_number_line \(value=3\) at \./render/number_line\.cpp:([0-9]+)\n)")))
      << gdb;
  const std::size_t first = std::stoul(hit[1]);
  std::vector<std::string> parts;  // after the stop, after each next, the list, the locals
  for (std::size_t at = hit.position(0), mark; (mark = gdb.find("\n@", at)) != std::string::npos; at = mark + 2) {
    parts.push_back(gdb.substr(at, mark - at + 1));
  }
  parts.push_back(gdb.substr(gdb.rfind("\n@")));
  ASSERT_EQ(parts.size(), 5u) << gdb;
  EXPECT_EQ(shows_line_of(parts[0], number_line), std::vector<std::size_t>{first}) << parts[0];
  // The second `next` ends on a later line of print_number_line (the first
  // may stop in a routine inlined into it).
  const std::vector<std::size_t> after_next = shows_line_of(parts[2], number_line);
  ASSERT_EQ(after_next.size(), 1u) << parts[2];
  EXPECT_GT(after_next[0], first);
  // `list` shows the lines around it.
  EXPECT_GE(shows_line_of(parts[3], number_line).size(), 5u) << parts[3];
  // The decimal digits of the value are a local, in decimal_buffer.
  EXPECT_NE(parts[4].find("d = 0x"), std::string::npos) << parts[4];
  EXPECT_NE(parts[4].find(" <decimal_buffer> \"0000000003\""), std::string::npos) << parts[4];
  EXPECT_NE(gdb.find("exited normally"), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n");
}

// gdb names the raw register it failed to write "": the stub's reply says
// which one it was, and why.
TEST_F(GdbSessionTest, AWriteToTheMissingFpuNamesTheRegister) {
  require_gdb();
  Tool tool = start({"--lines", "2"});
  const std::string gdb = debug(tool, {"set var $f0 = 1", "set var $fcsr = 1", "kill"});
  EXPECT_NE(gdb.find("f0 cannot be written: the board has no FPU"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("fcsr cannot be written: the board has no FPU"), std::string::npos) << gdb;
}

TEST_F(GdbSessionTest, MemoryAtZeroHoldsTheResetCode) {
  require_gdb();
  const std::vector<std::uint8_t> memory = image_.memory(16);
  std::string words;
  for (std::size_t i = 0; i < 16; i += 4) {
    char text[16];
    std::snprintf(text, sizeof text, "\t0x%02x%02x%02x%02x", memory[i], memory[i + 1], memory[i + 2], memory[i + 3]);
    words += text;
  }
  Tool tool = start({"--lines", "2"});
  const std::string gdb = debug(tool, {"x/4xw 0", "x/1xb 0xff0", "x/1xb 0x10000", "kill"});
  EXPECT_NE(gdb.find("0x0 <reset_entry>:" + words + "\n"), std::string::npos) << gdb;
  // The message port reads as the last byte stored there, none yet; the
  // hole above RAM cannot be read.
  EXPECT_NE(gdb.find("0xff0:\t0x00\n"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("Cannot access memory at address 0x10000"), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, "");
}

TEST_F(GdbSessionTest, WithoutTheImageFileTheTargetDescriptionIsEnough) {
  require_gdb();
  const std::vector<std::uint8_t> memory = image_.memory(8);
  char words[64];
  std::snprintf(words, sizeof words, "0x0:\t0x%02x%02x%02x%02x\t0x%02x%02x%02x%02x\n", memory[0], memory[1], memory[2],
                memory[3], memory[4], memory[5], memory[6], memory[7]);
  Tool tool = start({"--lines", "2"});
  const std::string gdb =
      debug(tool, {"x/2xw 0", "stepi", "info registers pc", "kill"}, {"set architecture mips", "set endian big"});
  EXPECT_NE(gdb.find(words), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("pc: 0x4\n"), std::string::npos) << gdb;
  EXPECT_EQ(gdb.find("Remote 'g' packet reply"), std::string::npos) << gdb;
}

TEST_F(GdbSessionTest, WatchOnTheMessagePortStopsAtTheFirstStore) {
  require_gdb();
  Tool tool = start({"--lines", "100", "--format", "raw"});
  const std::string gdb = debug(tool, {"watch *(char*)0xff0", "continue", "continue", "kill"});
  // A watchpoint hit, with the port's value before and after each store.
  EXPECT_NE(gdb.find("\nHardware watchpoint 1: *(char*)0xff0\n\nOld value = 0 '\\000'\nNew value = 77 'M'\n"),
            std::string::npos)
      << gdb;
  EXPECT_NE(gdb.find("\nOld value = 77 'M'\nNew value = 117 'u'\n"), std::string::npos) << gdb;
  EXPECT_EQ(gdb.find("SIGTRAP"), std::string::npos) << gdb;
  // Killed at the second stop: exactly the first two bytes went out.
  EXPECT_EQ(tool.out, "Mu");
}

TEST_F(GdbSessionTest, RegisterAndMemoryWritesChangeWhatTheImagePrints) {
  require_gdb();
  const auto words = image_.symbol("number_words");
  ASSERT_TRUE(words);
  // number_words[5] <- number_words[9]: "five" now reads "nine".
  const std::string slot5 = "*(unsigned*)" + hex32(*words + 5 * 4);
  const std::string slot9 = "*(unsigned*)" + hex32(*words + 9 * 4);
  Tool tool = start({"--lines", "2"});
  const std::string gdb = debug(tool, {"break print_number_line", "continue", "set var $a0 = 5",
                                       "set var " + slot5 + " = " + slot9, "delete", "continue"});
  EXPECT_NE(gdb.find("exited normally"), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000005: nine\r\n");
  EXPECT_EQ(tool.exit_code, 0);
}

TEST_F(GdbSessionTest, StreamsUnderTheDebuggerEqualARunWithout) {
  require_gdb();
  // Interrupts and a fault put console bytes in the picture too.
  const std::vector<std::string> options = {"--lines", "4", "--format", "raw", "--tick", "997", "--fault", "Ov@500"};
  const test::ProcessResult plain = plain_run(options);
  ASSERT_TRUE(plain.exited(0)) << plain.err;

  Tool tool = start(options);
  const std::string gdb = debug(tool, {"break print_number_line", "continue", "stepi", "continue", "delete",
                                       "watch *(char*)0xff0", "continue", "delete", "continue"});
  EXPECT_NE(gdb.find("exited normally"), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, plain.out);
  // The console stream goes to stderr; the tool's own lines are the first
  // (listening) and the last (why it stopped).
  std::string console = tool.err();
  console.erase(0, console.find('\n') + 1);
  EXPECT_EQ(console, plain.err);
  EXPECT_EQ(tool.exit_code, 0);
}

TEST_F(GdbSessionTest, DetachLetsTheRunGoOnToItsLimits) {
  require_gdb();
  const test::ProcessResult plain = plain_run({"--lines", "3"});
  Tool tool = start({"--lines", "3"});
  const std::string gdb = debug(tool, {"break print_number_line", "continue", "detach"});
  EXPECT_NE(gdb.find("detached"), std::string::npos) << gdb;
  EXPECT_EQ(tool.out, plain.out);
  EXPECT_EQ(last_line(tool.err()), last_line(plain.err));
  EXPECT_EQ(tool.exit_code, 0);
}

TEST_F(GdbSessionTest, CoprocessorZeroAllRegistersAndMonitorCommands) {
  require_gdb();
  // The same machine without the debugger, to its first exception: an
  // interrupt requested at count 500 and taken there.
  MachineConfig config;
  config.reset_status = cop0::kStatusIEc;
  config.irq_at = {500};
  Machine machine(config);
  load_into(machine, image_);
  class FirstException : public Observer {
   public:
    void on_event(const Event& event) override {
      if (event.kind == Event::Kind::Exception && !seen) {
        seen = true;
        first = event;
      }
    }
    bool seen = false;
    Event first;
  } observer;
  while (!observer.seen) machine.run(RunLimits{machine.counters().instructions + 1, nullptr}, &observer);
  ASSERT_EQ(observer.first.exc, ExcCode::Int);

  Tool tool = start({"--lines", "100", "--status", "1", "--irq-at", "500"});
  const std::string gdb = debug(tool, {"break exception_entry", "continue", "printf \"epc=%x\\n\", $epc",
                                       "printf \"prid=%x\\n\", $prid", "info all-registers", "monitor help",
                                       "monitor cop0", "monitor counters", "monitor irq", "kill"});
  EXPECT_NE(gdb.find("epc=" + hex32(observer.first.epc).substr(2) + "\n"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("prid=200\n"), std::string::npos) << gdb;
  // `info all-registers` runs to its end: through the FPU to the last
  // coprocessor 0 register.
  EXPECT_EQ(gdb.find("can't read register"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find(" f31: 0x00000000"), std::string::npos) << gdb;
  EXPECT_TRUE(std::regex_search(gdb, std::regex(R"(fcsr +fir +epc +prid\n +0{8} 0{8} [0-9a-f]{8} 00000200)")))
      << gdb;
  for (const char* line : {"  cop0      ", "  counters  ", "  irq       "}) {
    EXPECT_NE(gdb.find(line), std::string::npos) << line << " in\n" << gdb;
  }
  char epc[64];
  std::snprintf(epc, sizeof epc, "c0_epc      0x%08x\n", observer.first.epc);
  EXPECT_NE(gdb.find(epc), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("ExcCode=0 (Int)"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("instructions retired 500\nexceptions taken     1 Int=1\n"), std::string::npos) << gdb;
  EXPECT_NE(gdb.find("request     none pending\nc0_sr.IEc   0\n"), std::string::npos) << gdb;
}

// A raw client's connection to the stub on a loopback port; -1 on failure.
int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A second debugger that connects while one is attached is told the board
// is busy and let go; the first goes on as before. gdb itself shows the
// words.
TEST_F(GdbSessionTest, ASecondDebuggerIsToldTheBoardIsBusy) {
  Tool tool = start({"--lines", "3"});
  const int port = tool.port();
  ASSERT_GT(port, 0) << tool.err();
  const int first = connect_loopback(port);
  ASSERT_GE(first, 0) << std::strerror(errno);
  // The first is attached once it has its answer.
  ASSERT_EQ(::send(first, "$?#3f", 5, MSG_NOSIGNAL), 5);
  std::string answer;
  while (answer.find('#') == std::string::npos || answer.size() < answer.find('#') + 3) {
    pollfd pfd{first, POLLIN, 0};
    ASSERT_GT(::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())), 0);
    char c;
    ASSERT_EQ(::recv(first, &c, 1, 0), 1);
    answer += c;
  }
  EXPECT_EQ(answer, "+$T05thread:01;#07");

  // The second speaks first, as gdb does, and acknowledges the answer.
  const int second = connect_loopback(port);
  ASSERT_GE(second, 0) << std::strerror(errno);
  ASSERT_EQ(::send(second, "$?#3f", 5, MSG_NOSIGNAL), 5);
  std::string told;
  for (bool acked = false;;) {
    pollfd pfd{second, POLLIN, 0};
    ASSERT_GT(::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())), 0);
    char c;
    if (::recv(second, &c, 1, 0) != 1) break;  // let go
    told += c;
    const std::size_t hash = told.find('#');
    if (!acked && hash != std::string::npos && told.size() == hash + 3) {
      ASSERT_EQ(::send(second, "+", 1, MSG_NOSIGNAL), 1);
      acked = true;
    }
  }
  ::close(second);
  EXPECT_EQ(told, "+$E.the board is busy: another debugger is attached#c5");

  if (!test::gdb_multiarch().empty()) {
    std::vector<std::string> argv = {test::gdb_multiarch(), "-nx", "-batch", "-ex",
                                     "target remote 127.0.0.1:" + std::to_string(port)};
    test::ProcessOptions options;
    options.timeout = kTimeout;
    const test::ProcessResult gdb = test::run_process(argv, options);
    EXPECT_NE((gdb.out + gdb.err).find("the board is busy: another debugger is attached"), std::string::npos)
        << test::describe(argv, gdb);
  }

  ASSERT_EQ(::send(first, "+$c#63", 6, MSG_NOSIGNAL), 6);
  tool.finish();
  ::close(first);
  EXPECT_EQ(tool.exit_code, 0) << tool.err();
  EXPECT_EQ(tool.out, "Mult by 3\r\n0000000003: three\r\n0000000009: nine\r\n");
}

// The interrupt byte as gdb sends it for Ctrl-C, from a raw client: the
// board runs without limits until it arrives.
TEST_F(GdbSessionTest, InterruptByteStopsARunWithoutLimits) {
  Tool tool = start({"--format", "raw"});
  const int port = tool.port();
  ASSERT_GT(port, 0) << tool.err();
  const int fd = connect_loopback(port);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  auto send_text = [&](std::string_view text) {
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  };
  // Everything the stub says up to the end of the next packet.
  auto receive_packet = [&] {
    std::string got;
    while (got.find('#') == std::string::npos || got.size() < got.find('#') + 3) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(std::chrono::milliseconds(kTimeout).count())) <= 0) break;
      char c;
      if (::recv(fd, &c, 1, 0) != 1) break;
      got += c;
    }
    return got;
  };
  // The interrupt may share a segment with the continue it interrupts.
  send_text("$c#63");
  send_text("\x03");
  EXPECT_EQ(receive_packet(), "+$T02thread:01;#04");
  send_text("+$k#6b");
  char ack = 0;
  EXPECT_EQ(::recv(fd, &ack, 1, 0), 1);
  EXPECT_EQ(ack, '+');
  tool.finish();
  ::close(fd);
  EXPECT_EQ(tool.term_signal, 0);
  // The stream so far is whole: a prefix of the run's stream.
  ASSERT_FALSE(tool.out.empty());
  const std::uint64_t lines = static_cast<std::uint64_t>(std::count(tool.out.begin(), tool.out.end(), '\n'));
  const test::ProcessResult plain = plain_run({"--format", "raw", "--lines", std::to_string(lines + 1)});
  EXPECT_TRUE(plain.out.starts_with(tool.out));
}

// A client that asks for long replies without end and reads none, with
// small socket buffers: the stub soon waits in a send, and Ctrl-C or the
// time limit must still end the run.
TEST_F(GdbSessionTest, AClientThatStopsReadingDoesNotHoldTheRun) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    int signal;  // 0: none
    std::string why;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", {}, SIGINT, "interrupted", 130},
      {"--seconds", {"--seconds", "2"}, 0, "time limit", 0},
  };
  std::string requests;
  for (int i = 0; i < 400; ++i) requests += "$m0,800#61";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool tool = start(c.options);
    const int port = tool.port();
    ASSERT_GT(port, 0) << tool.err();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    // Send until the connection takes no more: the stub has stopped reading,
    // because it cannot send. (Under a time limit the run may end first.)
    while (::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
    }
    if (c.signal != 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
      tool.signal(c.signal);
    }
    tool.finish();
    ::close(fd);
    EXPECT_EQ(tool.term_signal, 0);
    EXPECT_EQ(tool.exit_code, c.exit_code) << tool.err();
    EXPECT_TRUE(last_line(tool.err()).starts_with("thrice: stopped: " + c.why + " after ")) << tool.err();
  }
}

TEST_F(GdbSessionTest, AClientThatFloodsAContinueIsDropped) {
  Tool tool = start({});
  const int port = tool.port();
  ASSERT_GT(port, 0) << tool.err();
  const int fd = connect_loopback(port);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string_view go = "$c#63";
  ASSERT_EQ(::send(fd, go.data(), go.size(), MSG_NOSIGNAL), static_cast<ssize_t>(go.size()));
  // Stop-reason queries while the board runs, read back as they come, until
  // the stub closes the connection.
  std::string flood;
  for (int i = 0; i < 200; ++i) flood += "$?#3f";
  for (;;) {
    char sink[4096];
    const ssize_t got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
    if (got > 0) continue;
    if (::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK) {
      break;
    }
  }
  ::close(fd);
  tool.finish();
  EXPECT_EQ(tool.exit_code, 0) << tool.err();
  EXPECT_TRUE(std::regex_search(tool.err(),
                                std::regex("\nthrice: gdb: 127\\.0\\.0\\.1:[0-9]+: the debugger sent more than 1024 "
                                           "packets without waiting for the replies; closed the connection\n")))
      << tool.err();
  EXPECT_TRUE(last_line(tool.err()).starts_with("thrice: stopped: the debugger disconnected after ")) << tool.err();
}

TEST_F(GdbSessionTest, ADebuggerThatGoesAwayEndsTheRunNormally) {
  Tool tool = start({});
  const int port = tool.port();
  ASSERT_GT(port, 0) << tool.err();
  const int fd = connect_loopback(port);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // One whole packet, then half of one, then the connection closes.
  const std::string_view sent = "$?#3f$g";
  ASSERT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
  ::close(fd);
  tool.finish();
  EXPECT_EQ(tool.term_signal, 0);
  EXPECT_EQ(tool.exit_code, 0) << tool.err();
  EXPECT_EQ(last_line(tool.err()), "thrice: stopped: the debugger disconnected after 0 instructions") << tool.err();
  EXPECT_EQ(tool.out, "");
}

TEST_F(GdbSessionTest, CtrlCWhileWaitingForTheDebuggerStopsCleanly) {
  Tool tool = start({});
  ASSERT_GT(tool.port(), 0) << tool.err();
  tool.interrupt();
  tool.finish();
  EXPECT_EQ(tool.term_signal, 0);
  EXPECT_NE(tool.exit_code, 0);
  EXPECT_NE(last_line(tool.err()).find("interrupted"), std::string::npos) << tool.err();
  EXPECT_EQ(tool.out, "");
}

TEST_F(GdbSessionTest, BadEndpointIsAUsageError) {
  for (const char* endpoint : {"99999", "host:port", "::1:80"}) {
    const test::ProcessResult result =
        test::run_process({test::tool_path(), "run", test::image_path(), "--gdb", endpoint});
    EXPECT_TRUE(result.exited(2)) << endpoint << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("thrice: --gdb: '" + std::string(endpoint) + "'")) << result.err;
  }
}

}  // namespace
}  // namespace thrice
