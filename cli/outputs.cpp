#include "outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace thrice {

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
}  // namespace

FdWriter::~FdWriter() {
  flush();
  if (close_) ::close(fd_);
}

std::unique_ptr<FdWriter> FdWriter::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  auto writer = std::make_unique<FdWriter>(fd, path);
  writer->set_close_on_destroy(true);
  return writer;
}

bool FdWriter::flush() {
  if (!broken_ && !buffer_.empty() && before_write_) before_write_();
  std::size_t done = 0;
  while (!broken_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      pipe_closed_ = errno == EPIPE;
      error_ = std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return !broken_;
}

bool PortOutputs::port_byte(Port port, std::uint8_t byte) {
  // The storing instruction has not retired yet: it is number count + 1.
  return take(port, byte, machine_.counters().instructions + 1);
}

std::uint64_t PortOutputs::quiet_bytes() const {
  if (broken()) return 0;
  const std::uint64_t lines = limits_.lines - std::min(limits_.lines, message_lines_);
  const std::uint64_t console = limits_.console_bytes - std::min(limits_.console_bytes, console_bytes_);
  const std::uint64_t room = std::min(lines, console);
  return room == 0 ? 0 : room - 1;
}

bool PortOutputs::port_bytes(std::span<const PortByte> bytes) {
  if (format_ != StreamFormat::kRaw) {
    bool more = true;
    for (const PortByte& b : bytes) more = take(b.port(), b.byte(), b.count()) && more;
    return more;
  }
  // Raw message bytes, the bulk of a long run, go straight into the buffer:
  // copied whole, when no console byte is among them, and then the counts
  // of the first and last line feeds are all that is wanted of the records.
  std::string& out = message_.buffer();
  const std::size_t start = out.size();
  out.resize(start + bytes.size());
  char* const first = out.data() + start;
  if (PortByte::copy_message_bytes(bytes, first)) [[likely]] {
    const std::string_view copied(first, bytes.size());
    const std::uint64_t lines = count_line_feeds(copied);
    if (lines != 0) {
      if (message_lines_ == 0) first_line_at_ = bytes[copied.find('\n')].count();
      last_line_at_ = bytes[copied.rfind('\n')].count();
      message_lines_ += lines;
    }
    message_bytes_ += bytes.size();
  } else {
    char* next = first;
    for (const PortByte& b : bytes) {
      if (b.port() == Port::Console) {
        take(b.port(), b.byte(), b.count());
        continue;
      }
      *next++ = static_cast<char>(b.byte());
      if (b.byte() == kLineFeed) [[unlikely]] note_line_feed(b.count());
    }
    message_bytes_ += static_cast<std::uint64_t>(next - first);
    out.resize(static_cast<std::size_t>(next - out.data()));
  }
  message_.maybe_flush();
  return !line_limit_reached() && !console_limit_reached() && !broken();
}

void PortOutputs::note_line_feed(std::uint64_t count) {
  last_line_at_ = count;
  if (message_lines_++ == 0) first_line_at_ = count;
}

bool PortOutputs::take(Port port, std::uint8_t byte, std::uint64_t count) {
  if (port == Port::Console) {
    console_.buffer().push_back(static_cast<char>(byte));
    ++console_bytes_;
    last_console_byte_ = byte;
    console_.maybe_flush();
    return !console_limit_reached() && !broken();
  }
  const char c = static_cast<char>(byte);
  if (format_ == StreamFormat::kRaw) {
    message_.buffer().push_back(c);
  } else {
    append_formatted(format_, std::string_view(&c, 1), message_.buffer());
  }
  ++message_bytes_;
  if (byte == kLineFeed) note_line_feed(count);
  message_.maybe_flush();
  return !line_limit_reached() && !broken();
}

}  // namespace thrice
