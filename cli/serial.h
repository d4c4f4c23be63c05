// Captures read from a file, stdin or a serial device. A serial device (a
// terminal device: a USB UART, a pseudo-terminal) is set to raw 8N1 at the
// speed asked for, with no echo and no translation of CR or LF, so every
// byte the core sends arrives as sent; its settings are put back when the
// capture closes.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

namespace thrice {

// The speed used for a serial device when --baud is not given.
inline constexpr unsigned kDefaultBaud = 115200;

// The termios constant for a standard rate in bits per second.
std::optional<speed_t> baud_constant(unsigned rate);
// "300, 600, ..., 4000000", for help and errors.
std::string baud_rates();

class CaptureSource {
 public:
  // Opens `path` ("-": stdin) for reading. A terminal device named by a
  // path is set up as a serial line at `baud` (default kDefaultBaud);
  // stdin only when `baud` is given, since a terminal there is usually the
  // user's own. Null, with the reason in `error` (the whole message after
  // "thrice: "), when it cannot be opened or set up, or when `baud` is
  // given for something that is no terminal device.
  static std::unique_ptr<CaptureSource> open(const std::string& path, std::optional<unsigned> baud,
                                             std::string& error);
  ~CaptureSource();
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;

  int fd() const { return fd_; }
  bool serial() const { return saved_.has_value(); }

 private:
  CaptureSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
  std::optional<termios> saved_;  // the device's settings before the capture
};

}  // namespace thrice
