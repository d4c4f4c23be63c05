// `thrice load [IMAGE] --serial DEV [--baud N] [--tick N]`: the image to the
// FPGA board's boot loader, which clears RAM, writes the segments and
// starts the core from reset. The board then sends its message stream on
// the same line, for `thrice verify` or a terminal to read.
#include "load_command.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "option_checks.h"
#include "signals.h"

namespace thrice {
namespace {

void put_word(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The termios speed for a baud rate, or nothing when the rate is not one.
std::optional<speed_t> speed_of(unsigned baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 2000000: return B2000000;
    case 3000000: return B3000000;
    default: return std::nullopt;
  }
}

// Writes all of `bytes`, or says why not.
std::string write_all(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR && !signalled()) continue;
      return std::strerror(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> boot_loader_stream(const LoadedImage& image, std::uint32_t tick) {
  std::vector<std::uint8_t> out = {'T', 'L', 'D', '1'};
  std::uint32_t sum = 0;
  for (const LoadSegment& segment : image.segments) {
    if (segment.bytes.empty()) continue;
    out.push_back('W');
    put_word(out, segment.vaddr);
    put_word(out, static_cast<std::uint32_t>(segment.bytes.size()));
    for (const std::uint8_t byte : segment.bytes) {
      out.push_back(byte);
      sum += byte;
    }
  }
  out.push_back('G');
  put_word(out, tick);
  put_word(out, sum);
  return out;
}

void add_load_command(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("load", "Send an image over a serial port to the board on an FPGA and start it");
  auto image = std::make_shared<std::string>();
  auto serial = std::make_shared<std::string>();
  auto baud = std::make_shared<unsigned>(115200);
  auto tick = std::make_shared<std::uint64_t>(0);
  cmd->add_option("IMAGE", *image, "the ELF image, - for stdin (default: the demo image)")->type_name("");
  one_value(cmd->add_option("--serial", *serial, "the serial port (set to raw 8N1 at --baud), or an existing file to write")
                ->type_name("DEV")
                ->required());
  one_count(cmd->add_option("--baud", *baud, "the port's speed (default 115200, the FPGA builds' rate)")
                ->type_name("N"));
  one_count(cmd->add_option("--tick", *tick, "an interrupt request every N retired instructions (default: none)")
                ->type_name("N"));
  cmd->footer("The board stops the running image at the first byte, clears its RAM, writes the image's segments, "
              "checks their sum and starts from reset; its message stream then follows on the same line. "
              "Exit status: 0 sent, 1 when the port cannot be opened, set or written, 2 for bad usage or a bad "
              "image, 130 after Ctrl-C, 143 after SIGTERM.");
  cmd->callback([image, serial, baud, tick, &status] {
    const std::optional<speed_t> speed = speed_of(*baud);
    if (!speed) {
      report_error("--baud: " + std::to_string(*baud) +
                   " is not a serial speed (9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000, "
                   "2000000 or 3000000)");
      status = 2;
      return;
    }
    if (*tick > 0xFFFFFFFFu) {
      report_error("--tick: " + std::to_string(*tick) + " does not fit the loader's 32 bits");
      status = 2;
      return;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t segments = 0, image_bytes = 0;
    std::string name;
    try {
      const LoadedImage loaded = load_image_argument(image->empty() ? default_image_path() : *image);
      bytes = boot_loader_stream(loaded, static_cast<std::uint32_t>(*tick));
      for (const LoadSegment& segment : loaded.segments) {
        if (!segment.bytes.empty()) ++segments;
        image_bytes += segment.bytes.size();
      }
      name = loaded.name;
    } catch (const ImageError& e) {
      if (!signalled()) report_error(image_error_text(e, image->empty()));
      status = 2;
      return;
    }
    // Never created: a mistyped device is an error, not a new file.
    const int fd = ::open(serial->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      report_error(*serial + ": cannot open: " + std::strerror(errno));
      status = 1;
      return;
    }
    // A terminal is set to raw 8N1 at the speed asked, and set back after.
    termios saved{};
    const bool terminal = ::isatty(fd) != 0;
    if (!terminal) (void)::ftruncate(fd, 0);
    if (terminal) {
      termios raw{};
      if (::tcgetattr(fd, &saved) != 0 || (raw = saved, ::cfmakeraw(&raw), raw.c_cflag |= CLOCAL,
                                            ::cfsetspeed(&raw, *speed) != 0 || ::tcsetattr(fd, TCSANOW, &raw) != 0)) {
        report_error(*serial + ": cannot set to raw 8N1 at " + std::to_string(*baud) + " baud: " +
                     std::strerror(errno));
        ::close(fd);
        status = 1;
        return;
      }
    }
    std::string fault = write_all(fd, bytes);
    if (fault.empty() && terminal && ::tcdrain(fd) != 0) fault = std::strerror(errno);
    if (terminal) ::tcsetattr(fd, TCSANOW, &saved);
    if (::close(fd) != 0 && fault.empty()) fault = std::strerror(errno);
    if (!fault.empty()) {
      if (signalled()) {
        status = outside_stop_status(outside_stop());
      } else {
        report_error(*serial + ": " + fault);
        status = 1;
      }
      return;
    }
    std::cout << "load: " << name << ": " << segments << " segments, " << image_bytes << " bytes, sent to "
              << *serial << (terminal ? " at " + std::to_string(*baud) + " baud" : std::string()) << "\n";
    status = 0;
  });
}

}  // namespace thrice
