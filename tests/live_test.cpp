// Checks that keep pace with a live stream: `verify` on a pipe whose writer
// pauses and holds it open, on a pseudo-terminal standing in for a serial
// device, `capture` from one, and `verify --board` on a board whose stream
// stalls or stops at a limit. The writer may pause; the test never sleeps
// to wait for an outcome, it waits for it with a generous timeout.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"
#include "thrice/expect.h"

namespace thrice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The first `lines` lines of the stream as the image writes them, 0x00
// framing included.
std::string raw_lines(std::size_t lines) {
  ExpectedStream stream;
  std::string raw;
  for (std::size_t i = 0; i < lines; ++i) stream.next_line(raw);
  return raw;
}

std::string text_lines(std::size_t lines) {
  std::string text;
  append_formatted(StreamFormat::kText, raw_lines(lines), text);
  return text;
}

std::vector<std::string> tool(std::vector<std::string> args) {
  args.insert(args.begin(), test::tool_path());
  return args;
}

// Writes its pieces to `fd` from a thread of its own, pausing between them,
// then holds `fd` open, as a live stream does, until it is destroyed.
class PausingWriter {
 public:
  PausingWriter(int fd, std::vector<std::string> pieces, std::chrono::milliseconds pause = 20ms)
      : fd_(fd), thread_([this, pieces = std::move(pieces), pause] {
          for (const std::string& piece : pieces) {
            std::size_t done = 0;
            while (done < piece.size()) {
              const ssize_t n = ::write(fd_, piece.data() + done, piece.size() - done);
              if (n <= 0) return;
              done += static_cast<std::size_t>(n);
            }
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, pause, [this] { return released_; })) return;
          }
          std::unique_lock lock(mutex_);
          cv_.wait(lock, [this] { return released_; });
        }) {}
  ~PausingWriter() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
  std::thread thread_;
};

// A pipe whose read end a child reaches as /dev/fd/N; the write end stays
// with the test.
struct LivePipe {
  int read_end = -1, write_end = -1;
  LivePipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
    ::fcntl(read_end, F_SETFD, 0);
  }
  ~LivePipe() {
    for (int fd : {read_end, write_end}) {
      if (fd >= 0) ::close(fd);
    }
  }
  std::string path() const { return "/dev/fd/" + std::to_string(read_end); }
  // Once the child has the read end, the test keeps only the write end.
  void close_read_end() {
    ::close(read_end);
    read_end = -1;
  }
};

test::ProcessOptions generous() {
  test::ProcessOptions options;
  options.timeout = std::chrono::seconds(60);
  return options;
}

// --- A pipe that stays open -------------------------------------------------

struct PipeCase {
  std::string what;
  std::vector<std::string> args;    // after `verify PATH`
  std::vector<std::string> pieces;  // written with pauses; the pipe then stays open
  int status;
  std::string report;               // stdout for a pass, else stderr
};

TEST(LiveVerify, EndsWhileTheWriterHoldsThePipeOpen) {
  const std::string good = text_lines(6);
  const std::string line3 = text_lines(3);
  std::string damaged = line3 + "0000000027: twenty sevXn\r\n";
  const PipeCase kCases[] = {
      {"a difference is reported at its byte", {}, {good.substr(0, 5), line3.substr(5), damaged.substr(line3.size())},
       1, "thrice: /dev/fd/N: line 4, column 23: expected 'e', found 'X'\n"},
      {"--lines ends the check at the last line asked for", {"--lines", "3"},
       {good.substr(0, 7), good.substr(7, 20), good.substr(27)}, 0, "/dev/fd/N: ok, 3 lines match\n"},
      // One piece before each idle limit, so that no pause of a loaded
      // machine's writer can pass for the stream's end.
      {"--idle ends a stream that stops", {"--idle", "0.3"}, {line3}, 1,
       "thrice: /dev/fd/N: no byte for 0.3 s, the stream stopped: 3 lines match (byte offset " +
           std::to_string(line3.size()) + ")\n"},
      {"--idle ends a stream that stops mid-line", {"--idle", "0.25", "--lines", "5"}, {good.substr(0, line3.size() + 4)},
       1, "thrice: /dev/fd/N: no byte for 0.25 s, the stream stopped: 3 lines match, then the first 4 bytes of line 4 "
       "(byte offset " + std::to_string(line3.size() + 4) + ")\n"},
  };
  for (const PipeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    LivePipe pipe;
    std::vector<std::string> args = {"verify", pipe.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::Process verify(tool(args), generous());
    pipe.close_read_end();
    PausingWriter writer(pipe.write_end, c.pieces);
    const test::ProcessResult result = verify.finish();
    std::string report = c.status == 0 ? result.out : result.err;
    const std::size_t name = report.find(args[1]);
    if (name != std::string::npos) report.replace(name, args[1].size(), "/dev/fd/N");
    EXPECT_EQ(result.exit_code, c.status) << test::describe(verify.argv(), result);
    EXPECT_EQ(report.substr(0, c.report.size()), c.report) << test::describe(verify.argv(), result);
  }
}

// Ctrl-C ends a check that waits for a stream that went quiet, with the
// lines that matched so far and the status of an interrupt.
TEST(LiveVerify, CtrlCEndsAWaitForBytes) {
  LivePipe pipe;
  test::Process verify(tool({"verify", pipe.path()}), generous());
  // Written before the wait, and the pipe then held open.
  const std::string two = text_lines(2);
  ASSERT_EQ(::write(pipe.write_end, two.data(), two.size()), static_cast<ssize_t>(two.size()));
  // Ready once it has read what was written: its handlers are in place then.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int waiting = 1; waiting > 0 && std::chrono::steady_clock::now() < deadline;) {
    ASSERT_EQ(::ioctl(pipe.read_end, FIONREAD, &waiting), 0);
    if (waiting > 0) std::this_thread::sleep_for(2ms);
  }
  verify.signal(SIGINT);
  const test::ProcessResult result = verify.finish();
  EXPECT_TRUE(result.exited(130)) << test::describe(verify.argv(), result);
  EXPECT_TRUE(std::regex_match(result.err, std::regex("thrice: /dev/fd/[0-9]+: interrupted after 2 matching lines\n")))
      << result.err;
}

// `expect | verify --lines N`: verify ends at line N, and expect, whose
// reader has gone, ends quietly.
TEST(LiveVerify, LinesStopAnEndlessStream) {
  test::Process pipeline({"/bin/sh", "-c",
                          "'" + test::tool_path() + "' expect | '" + test::tool_path() + "' verify - --lines 1000"},
                         generous());
  const test::ProcessResult result = pipeline.finish();
  EXPECT_TRUE(result.exited(0)) << test::describe(pipeline.argv(), result);
  EXPECT_EQ(result.out, "-: ok, 1000 lines match\n");
}

// --- A pseudo-terminal standing in for a serial device -----------------------

class SerialLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    device_ = ::ttyname(slave_);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
    // A line as a terminal leaves it: echo, line editing, CR to LF.
    ASSERT_TRUE(before_.c_lflag & ECHO);
    ASSERT_TRUE(before_.c_iflag & ICRNL);
  }
  void TearDown() override {
    for (int fd : {master_, slave_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Waits until the tool has set the line up: raw, at `speed`.
  void wait_for_raw_line(speed_t speed) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    termios now{};
    while (std::chrono::steady_clock::now() < deadline) {
      ASSERT_EQ(::tcgetattr(slave_, &now), 0);
      if ((now.c_lflag & (ECHO | ICANON)) == 0) break;
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_EQ(now.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(::cfgetispeed(&now), speed);
    EXPECT_EQ(::cfgetospeed(&now), speed);
  }

  // The line is back as it was before the tool opened it.
  void expect_line_restored() {
    termios after{};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    EXPECT_EQ(after.c_cflag, before_.c_cflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before_));
  }

  int master_ = -1, slave_ = -1;
  std::string device_;
  termios before_{};
};

TEST_F(SerialLine, VerifyChecksTheLineAsItArrivesAndRestoresIt) {
  const std::string stream = raw_lines(5);
  test::Process verify(tool({"verify", device_, "--baud", "115200", "--lines", "4"}), generous());
  wait_for_raw_line(B115200);
  // Sent raw, 0x00 framing and CR included; the line does not end.
  PausingWriter writer(master_, {stream.substr(0, 9), stream.substr(9, 30), stream.substr(39)});
  const test::ProcessResult result = verify.finish();
  EXPECT_TRUE(result.exited(0)) << test::describe(verify.argv(), result);
  EXPECT_EQ(result.out, device_ + ": ok, 4 lines match\n");
  expect_line_restored();
}

TEST_F(SerialLine, VerifyReportsDamageOnTheLine) {
  std::string damaged = text_lines(3);
  damaged.insert(damaged.size() - 2, "\r");  // CR CR LF at the end of line 3
  test::Process verify(tool({"verify", device_, "--baud", "9600"}), generous());
  wait_for_raw_line(B9600);
  PausingWriter writer(master_, {damaged.substr(0, 20), damaged.substr(20)});
  const test::ProcessResult result = verify.finish();
  EXPECT_TRUE(result.exited(1)) << test::describe(verify.argv(), result);
  EXPECT_NE(result.err.find("line 3, column " + std::to_string(text_lines(3).size() - text_lines(2).size()) +
                            ": expected '\\n', found '\\r'"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\n  the line ends CR CR LF where the image writes CR LF"), std::string::npos) << result.err;
  expect_line_restored();
}

// Power-up garbage before the banner, skipped by --sync, which says how much.
TEST_F(SerialLine, SyncSkipsGarbageBeforeTheBanner) {
  const std::string sent = "\xff\xf0\x00Mu"s + raw_lines(4);
  test::Process verify(tool({"verify", device_, "--sync", "--lines", "4"}), generous());
  wait_for_raw_line(B115200);
  PausingWriter writer(master_, {sent.substr(0, 2), sent.substr(2, 5), sent.substr(7)});
  const test::ProcessResult result = verify.finish();
  EXPECT_TRUE(result.exited(0)) << test::describe(verify.argv(), result);
  EXPECT_EQ(result.out, device_ + ": ok, 4 lines match\n");
  EXPECT_EQ(result.err, "thrice: note: " + device_ + ": --sync skipped 5 bytes before the banner\n");
  expect_line_restored();
}

// Bytes a terminal line would take as commands (Ctrl-C, Ctrl-D, XON, XOFF,
// a CR it would turn into LF) reach the capture as they were sent.
TEST_F(SerialLine, CaptureKeepsEveryByte) {
  const fs::path file = fs::path(testing::TempDir()) / "live_capture.bin";
  const std::string sent = "\x03\x04\x11\x13\r\x00garbage\r"s + raw_lines(3);
  test::Process capture(tool({"capture", device_, "--baud", "57600", "-o", file.string(), "--lines", "3"}),
                        generous());
  wait_for_raw_line(B57600);
  PausingWriter writer(master_, {sent.substr(0, 4), sent.substr(4, 10), sent.substr(14), "after the limit\n"});
  const test::ProcessResult result = capture.finish();
  EXPECT_TRUE(result.exited(0)) << test::describe(capture.argv(), result);
  EXPECT_EQ(test::read_file(file), sent);
  EXPECT_EQ(result.err, "thrice: capture stopped: line limit (3 lines) after " + std::to_string(sent.size()) +
                            " bytes and 3 lines\n");
  expect_line_restored();
}

TEST_F(SerialLine, CaptureEndsWhenTheLineGoesQuiet) {
  const fs::path file = fs::path(testing::TempDir()) / "live_idle.bin";
  const std::string sent = raw_lines(2) + "00000";
  test::Process capture(tool({"capture", device_, "-o", file.string(), "--idle", "0.2"}), generous());
  wait_for_raw_line(B115200);  // the default speed
  PausingWriter writer(master_, {sent});  // one piece: the idle limit is the test
  const test::ProcessResult result = capture.finish();
  EXPECT_TRUE(result.exited(0)) << test::describe(capture.argv(), result);
  EXPECT_EQ(test::read_file(file), sent);
  EXPECT_EQ(result.err, "thrice: capture stopped: no byte for 0.2 s after " + std::to_string(sent.size()) +
                            " bytes and 2 lines\n");
  expect_line_restored();
}

TEST(SerialOptions, BadSpeedsAndNonDevicesAreRefused) {
  const fs::path file = fs::path(testing::TempDir()) / "live_plain.bin";
  test::write_file(file, raw_lines(3));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"verify", file.string(), "--baud", "12345"}, "thrice: --baud: 12345 is not a standard rate (one of 300, 600,"},
      {{"verify", file.string(), "--baud", "9600"}, "thrice: --baud: " + file.string() + " is not a serial device"},
      {{"capture", file.string(), "-o", "-", "--baud", "9600"}, "thrice: --baud: " + file.string() + " is not a serial device"},
      {{"capture", "/nonexistent/tty", "-o", "-"}, "thrice: /nonexistent/tty: cannot open: No such file or directory\n"},
      {{"verify", "--board", "--baud", "9600"}, "thrice: --baud: only for a CAPTURE, not with --board\n"},
      {{"verify", file.string(), "--idle", "0"}, "thrice: --idle: '0' leaves no time to wait"},
      // As with --board: no lines is nothing to check.
      {{"verify", file.string(), "--lines", "0"}, "thrice: --lines: 0 lines is nothing to check; give 1 or more\n"},
      {{"verify", file.string(), "--line-events", "5"}, "thrice: --line-events: only with --board\n"},
      {{"verify", "--board", "--sync"}, "thrice: --sync: only for a CAPTURE, not with --board\n"},
  };
  for (const Case& c : kCases) {
    const test::ProcessResult result = test::run_process(tool(c.args));
    EXPECT_TRUE(result.exited(2)) << test::describe(tool(c.args), result);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << test::describe(tool(c.args), result);
  }
}

// A capture from a file or a pipe: byte for byte to its end, or to a limit
// of bytes, the stop line saying which.
TEST(Capture, CopiesToTheEndOrALimit) {
  const fs::path out = fs::path(testing::TempDir()) / "live_copy.bin";
  const std::string stream = "\x01noise\r" + raw_lines(40);
  struct Case {
    std::vector<std::string> limits;
    std::string bytes;
    std::string err;
  };
  const Case kCases[] = {
      {{}, stream, "thrice: capture stopped: end of stdin after " + std::to_string(stream.size()) + " bytes and 40 lines\n"},
      {{"--bytes", "100"}, stream.substr(0, 100), "thrice: capture stopped: byte limit (100) after 100 bytes and "},
      {{"--lines", "0"}, "", "thrice: capture stopped: line limit (0 lines) after 0 bytes and 0 lines\n"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"capture", "-", "-o", out.string()};
    args.insert(args.end(), c.limits.begin(), c.limits.end());
    test::ProcessOptions options;
    options.input = stream;
    const test::ProcessResult result = test::run_process(tool(args), options);
    EXPECT_TRUE(result.exited(0)) << test::describe(tool(args), result);
    EXPECT_EQ(test::read_file(out), c.bytes);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
  }
  // To stdout, for a pipe.
  test::ProcessOptions options;
  options.input = stream;
  const test::ProcessResult piped = test::run_process(tool({"capture", "-", "-o", "-", "--lines", "2"}), options);
  EXPECT_TRUE(piped.exited(0)) << piped.err;
  EXPECT_EQ(piped.out, stream.substr(0, stream.find('\n', stream.find('\n') + 1) + 1));
}

// --- The board's own stream ---------------------------------------------------

struct BoardCase {
  std::string what;
  std::vector<std::string> args;  // after `verify --board`
  int status;
  std::string out;  // the start of stdout
  std::string err;  // a part of stderr
};

TEST(LiveBoard, AStalledOrLimitedBoardEndsWithAReport) {
  if (!fs::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  const std::string alu = test::bin_dir() + "/tests/alu.elf";
  const BoardCase kCases[] = {
      {"a fault that recurs after line 1", {"--lines", "3", "--fault-at", "Sys@print_number_line"}, 1, "",
       "thrice: board: stalled: 1 line matches, then the first 1 byte of line 2, of the 3 lines asked for\n"
       "  no new line for 10000000 events (--line-events) after "},
      {"the stall limit set lower", {"--fault-at", "Sys@print_number_line", "--line-events", "1000"}, 1, "",
       "thrice: board: stalled: 1 line matches, then the first 1 byte of line 2\n"
       "  no new line for 1000 events (--line-events) after "},
      {"an image that writes another stream, then loops", {"--image", alu, "--lines", "3"}, 1, "",
       "thrice: board: line 1, column 1: expected 'M', found "},
      {"--instructions short of --lines", {"--instructions", "100000", "--lines", "1000"}, 1, "",
       "thrice: board: too short: 173 lines match, then the first 97 bytes of line 174, of the 1000 lines asked for\n"
       "  stopped at the instruction limit (100000)\n"},
      {"--instructions alone: checked that far", {"--instructions", "100000"}, 0,
       "board: ok, 173 lines match, then the first 97 bytes of line 174\n", ""},
      {"--events alone", {"--events", "5000", "--tick", "100", "--status", "1"}, 0, "board: ok, ", ""},
      {"--console-bytes short of --lines", {"--console-bytes", "3", "--tick", "97", "--status", "1", "--lines", "1000"},
       1, "", "  stopped at the console limit (3 bytes) after "},
      {"--seconds 0: nothing ran", {"--seconds", "0"}, 2, "", "thrice: board: no bytes to check\n"},
      {"--tick with interrupts off", {"--tick", "97", "--lines", "100"}, 0, "board: ok, 100 lines match\n",
       "thrice: note: interrupt requests were made but none was taken"},
      {"--lines 0", {"--lines", "0"}, 2, "", "thrice: --lines: 0 lines is nothing to check; give 1 or more\n"},
      {"--line-events 0", {"--line-events", "0"}, 2, "", "thrice: --line-events: 0 leaves no event for a line"},
      {"--idle is for captures", {"--idle", "1"}, 2, "", "thrice: --idle: only for a CAPTURE, not with --board\n"},
  };
  for (const BoardCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"verify", "--board"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::Process verify(tool(args), generous());
    const test::ProcessResult result = verify.finish();
    EXPECT_TRUE(result.exited(c.status)) << test::describe(verify.argv(), result);
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << test::describe(verify.argv(), result);
    if (c.out.empty()) EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.err), std::string::npos) << test::describe(verify.argv(), result);
  }
}

// The same stall ends at the same count on either engine.
TEST(LiveBoard, AStallEndsAtTheSameCountOnEitherEngine) {
  if (!fs::exists(test::image_path())) GTEST_SKIP() << "no image at " << test::image_path();
  std::string reports[2];
  const char* engines[] = {"interp", "jit"};
  for (int i = 0; i < 2; ++i) {
    const test::ProcessResult result = test::run_process(
        tool({"verify", "--board", "--lines", "5", "--fault-at", "Sys@print_number_line", "--line-events", "100000",
              "--engine", engines[i]}));
    EXPECT_TRUE(result.exited(1)) << result.err;
    reports[i] = result.err;
  }
  EXPECT_EQ(reports[0], reports[1]);
}

// A capture file ends at its last byte, not at an idle limit, and checks at
// the same speed through a pipe: the end of the input is the end of the check.
TEST(LiveVerify, AFileAndAPipeGiveOneReport) {
  const fs::path file = fs::path(testing::TempDir()) / "live_file.txt";
  test::write_file(file, text_lines(20000));
  const test::ProcessResult from_file = test::run_process(tool({"verify", file.string(), "--idle", "0.001"}));
  EXPECT_TRUE(from_file.exited(0)) << from_file.err;
  EXPECT_EQ(from_file.out, file.string() + ": ok, 20000 lines match\n");
  test::ProcessOptions piped;
  piped.input = text_lines(20000);
  const test::ProcessResult from_pipe = test::run_process(tool({"verify", "-"}), piped);
  EXPECT_TRUE(from_pipe.exited(0)) << from_pipe.err;
  EXPECT_EQ(from_pipe.out, "-: ok, 20000 lines match\n");
}

}  // namespace
}  // namespace thrice
