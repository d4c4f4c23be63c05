#include "serial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "signals.h"

namespace thrice {

namespace {

constexpr std::pair<unsigned, speed_t> kRates[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Raw 8N1: no parity, one stop bit, no flow control, no echo, no line
// editing, no CR/LF translation on input or output, no signals from
// special bytes; a read returns as soon as one byte is there.
void make_serial(termios& t, speed_t speed) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
}

}  // namespace

std::optional<speed_t> baud_constant(unsigned rate) {
  for (const auto& [bits, constant] : kRates) {
    if (bits == rate) return constant;
  }
  return std::nullopt;
}

std::string baud_rates() {
  std::string text;
  for (const auto& [bits, constant] : kRates) text += (text.empty() ? "" : ", ") + std::to_string(bits);
  return text;
}

std::unique_ptr<CaptureSource> CaptureSource::open(const std::string& path, std::optional<unsigned> baud,
                                                   std::string& error) {
  const std::string name = path == "-" ? "stdin" : path;
  std::optional<speed_t> speed;
  if (baud) {
    speed = baud_constant(*baud);
    if (!speed) {
      error = "--baud: " + std::to_string(*baud) + " is not a standard rate (one of " + baud_rates() + ")";
      return nullptr;
    }
  }
  std::unique_ptr<CaptureSource> source;
  if (path == "-") {
    source.reset(new CaptureSource(STDIN_FILENO, false));
  } else {
    // A device opens without waiting for its carrier; a FIFO waits for its
    // writer, as a reader of it expects.
    struct stat info{};
    const bool device = ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | (device ? O_NONBLOCK : 0));
    if (fd < 0) {
      // A signal that broke off the opening is told as the stop it asked for.
      error = signalled() ? std::string() : path + ": cannot open: " + std::strerror(errno);
      return nullptr;
    }
    source.reset(new CaptureSource(fd, true));
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      error = path + ": is a directory, not a capture";
      return nullptr;
    }
    if (device) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  const bool terminal = ::isatty(source->fd_) == 1;
  if (baud && !terminal) {
    error = "--baud: " + name + " is not a serial device (a terminal device such as /dev/ttyUSB0)";
    return nullptr;
  }
  if (!terminal || (path == "-" && !baud)) return source;
  termios settings{};
  if (::tcgetattr(source->fd_, &settings) != 0) {
    error = name + ": cannot read the line settings: " + std::strerror(errno);
    return nullptr;
  }
  termios serial = settings;
  make_serial(serial, speed.value_or(*baud_constant(kDefaultBaud)));
  if (::tcsetattr(source->fd_, TCSANOW, &serial) != 0) {
    error = name + ": cannot set the line to raw 8N1: " + std::strerror(errno);
    return nullptr;
  }
  source->saved_ = settings;
  return source;
}

CaptureSource::~CaptureSource() {
  if (saved_) ::tcsetattr(fd_, TCSANOW, &*saved_);
  if (owned_) ::close(fd_);
}

}  // namespace thrice
