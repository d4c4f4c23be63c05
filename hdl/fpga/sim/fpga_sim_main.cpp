// The FPGA top (thrice_fpga, the UP5K build's map) under Verilator, its
// serial pins on a pseudo-terminal, so that the host's tools talk to it
// exactly as to a board on a serial port:
//
//   thrice-fpga-sim [--link PATH] [--console FILE] [--cycles N]
//
// Bytes written to the terminal are sent into the top's receive pin bit by
// bit, 8N1, CLKS_PER_BIT clocks a bit; the message transmitter's pin is
// decoded as a receiver would (the start bit checked at its middle, each
// bit sampled at its middle, the stop bit checked) and each byte written
// to the terminal; the console transmitter's pin is decoded the same way
// into FILE. The first line on stdout names the terminal ("serial: PATH");
// --link makes PATH a symbolic link to it. The program holds the terminal
// open itself, so output waits there for a reader; when the terminal's
// buffer is full, simulated time stops until it drains. What the board's
// LEDs would show goes to stderr as it changes ("image running", "load
// refused"). It runs until
// SIGINT or SIGTERM (or N clocks), then prints its figures on stderr.
// Exit status: 0 after a signal or the clock limit, 1 when a pin carried a
// malformed frame, 2 for bad arguments or a terminal that cannot be made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "Vthrice_fpga.h"
#include "verilated.h"

#ifndef THRICE_FPGA_CLKS_PER_BIT
#error "THRICE_FPGA_CLKS_PER_BIT must be the model's CLKS_PER_BIT"
#endif

namespace {

constexpr int kClocksPerBit = THRICE_FPGA_CLKS_PER_BIT;
constexpr const char* kTool = "thrice-fpga-sim";
// How often (in clocks) the terminal is read and written.
constexpr std::uint64_t kServiceClocks = 256;
// Output held back from a full terminal before simulated time stops.
constexpr std::size_t kHeldLimit = 4096;

volatile sig_atomic_t stop_signal = 0;
void on_signal(int signal) { stop_signal = signal; }

// Drives a pin as a transmitter would: idle high, then each queued byte as
// a start bit, eight data bits from bit 0 and a stop bit.
class LineDriver {
 public:
  void queue(std::uint8_t byte) { bytes_.push_back(byte); }
  bool level() const { return level_; }
  void clock() {
    if (clocks_left_ == 0) {
      if (bit_ == 10) {
        if (bytes_.empty()) return;
        frame_ = static_cast<std::uint16_t>(0x200 | (bytes_.front() << 1));
        bytes_.pop_front();
        bit_ = 0;
      }
      level_ = (frame_ >> bit_) & 1;
      ++bit_;
      clocks_left_ = kClocksPerBit;
    }
    --clocks_left_;
  }

 private:
  std::deque<std::uint8_t> bytes_;
  std::uint16_t frame_ = 0;
  int bit_ = 10;  // 10: between frames
  int clocks_left_ = 0;
  bool level_ = true;
};

// Decodes a pin as a receiver would.
class LineDecoder {
 public:
  // Takes the pin's level for one clock; returns a byte when one ends.
  int clock(bool level) {
    if (!busy_) {
      if (!level) {
        busy_ = true;
        bit_ = 0;
        clocks_left_ = kClocksPerBit / 2;
      }
      return -1;
    }
    if (--clocks_left_ > 0) return -1;
    clocks_left_ = kClocksPerBit;
    if (bit_ == 0) {
      if (level) busy_ = false;  // a glitch
    } else if (bit_ <= 8) {
      shift_ = static_cast<std::uint8_t>((shift_ >> 1) | (level ? 0x80 : 0));
    } else {
      busy_ = false;
      if (!level) {
        ++framing_errors_;
        return -1;
      }
      return shift_;
    }
    ++bit_;
    return -1;
  }
  std::uint64_t framing_errors() const { return framing_errors_; }

 private:
  bool busy_ = false;
  int bit_ = 0;
  int clocks_left_ = 0;
  std::uint8_t shift_ = 0;
  std::uint64_t framing_errors_ = 0;
};

int usage(const std::string& what) {
  std::fprintf(stderr, "%s: %s (usage: %s [--link PATH] [--console FILE] [--cycles N])\n", kTool, what.c_str(),
               kTool);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link, console_path;
  std::uint64_t cycle_limit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf("usage: %s [--link PATH] [--console FILE] [--cycles N]\n", kTool);
      return 0;
    }
    if (arg != "--link" && arg != "--console" && arg != "--cycles") return usage("unknown option: " + arg);
    if (i + 1 >= argc) return usage(arg + ": needs a value");
    const std::string value = argv[++i];
    if (arg == "--link") link = value;
    if (arg == "--console") console_path = value;
    if (arg == "--cycles") {
      char* end = nullptr;
      errno = 0;
      cycle_limit = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || cycle_limit == 0 || value[0] == '-')
        return usage("--cycles: not a positive number: " + value);
    }
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "%s: cannot make a pseudo-terminal: %s\n", kTool, std::strerror(errno));
    return 2;
  }
  const std::string slave_path = ptsname(master);
  // Held open, raw, so that output waits for a reader and no byte is
  // changed on the way.
  const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) {
    std::fprintf(stderr, "%s: %s: cannot open: %s\n", kTool, slave_path.c_str(), std::strerror(errno));
    return 2;
  }
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!link.empty()) {
    unlink(link.c_str());
    if (symlink(slave_path.c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "%s: %s: cannot link: %s\n", kTool, link.c_str(), std::strerror(errno));
      return 2;
    }
  }
  FILE* console = nullptr;
  if (!console_path.empty()) {
    console = std::fopen(console_path.c_str(), "wb");
    if (console == nullptr) {
      std::fprintf(stderr, "%s: %s: cannot open: %s\n", kTool, console_path.c_str(), std::strerror(errno));
      return 2;
    }
  }
  // Ends with the process that started it, and on a signal.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  std::printf("serial: %s\n", link.empty() ? slave_path.c_str() : link.c_str());
  std::fflush(stdout);

  auto context = std::make_unique<VerilatedContext>();
  auto top = std::make_unique<Vthrice_fpga>(context.get());
  LineDriver rx;
  LineDecoder message, console_line;
  std::string held;  // message bytes the terminal has not taken yet
  bool running = false, failed = false;  // the LEDs
  std::uint64_t cycles = 0, bytes_in = 0, bytes_out = 0, lines_out = 0, console_bytes = 0;
  const auto start = std::chrono::steady_clock::now();

  top->uart_rx = 1;
  top->rst = 1;
  for (int i = 0; i < 4; ++i) {
    top->clk = 1;
    top->eval();
    top->clk = 0;
    top->eval();
  }
  top->rst = 0;

  while (stop_signal == 0 && (cycle_limit == 0 || cycles < cycle_limit)) {
    if (cycles % kServiceClocks == 0) {
      // Simulated time stops while the terminal is full.
      for (;;) {
        std::uint8_t buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) rx.queue(buffer[i]);
        if (n > 0) bytes_in += static_cast<std::uint64_t>(n);
        if (!held.empty()) {
          const ssize_t w = write(master, held.data(), held.size());
          if (w > 0) held.erase(0, static_cast<std::size_t>(w));
        }
        if (held.size() < kHeldLimit || stop_signal != 0) break;
        pollfd fd{master, POLLOUT | POLLIN, 0};
        poll(&fd, 1, 50);
      }
    }
    top->uart_rx = rx.level();
    top->clk = 1;
    top->eval();
    top->clk = 0;
    top->eval();
    ++cycles;
    rx.clock();
    if (const int byte = message.clock(top->message_tx); byte >= 0) {
      held.push_back(static_cast<char>(byte));
      ++bytes_out;
      if (byte == '\n') ++lines_out;
    }
    if (top->running != running || top->failed != failed) {
      running = top->running;
      failed = top->failed;
      if (running) std::fprintf(stderr, "%s: image running\n", kTool);
      if (failed) std::fprintf(stderr, "%s: load refused\n", kTool);
    }
    if (const int byte = console_line.clock(top->console_tx); byte >= 0) {
      ++console_bytes;
      if (console != nullptr) std::fputc(byte, console);
    }
  }
  top->final();
  // What is still held goes out before the end (as far as the terminal takes it).
  while (!held.empty()) {
    const ssize_t w = write(master, held.data(), held.size());
    if (w <= 0) break;
    held.erase(0, static_cast<std::size_t>(w));
  }
  if (console != nullptr) std::fclose(console);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double bits = static_cast<double>(cycles) / kClocksPerBit;
  std::fprintf(stderr,
               "%s: %llu clocks in %.2f s (%.2f M clocks/s); %llu bytes in, %llu message bytes out (%llu lines, "
               "%.0f lines/s), %llu console bytes; the line at %.0f bits/s\n",
               kTool, static_cast<unsigned long long>(cycles), seconds, cycles / seconds / 1e6,
               static_cast<unsigned long long>(bytes_in), static_cast<unsigned long long>(bytes_out),
               static_cast<unsigned long long>(lines_out), lines_out / seconds,
               static_cast<unsigned long long>(console_bytes), bits / seconds);
  if (message.framing_errors() + console_line.framing_errors() != 0) {
    std::fprintf(stderr, "%s: %llu malformed frames on the transmit pins\n", kTool,
                 static_cast<unsigned long long>(message.framing_errors() + console_line.framing_errors()));
    return 1;
  }
  close(slave);
  return 0;
}
