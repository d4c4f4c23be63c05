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

void PortOutputs::switch_to(Port port) {
  if (port == last_port_) return;
  if (shared_file_ && &writer(last_port_) != &writer(port)) writer(last_port_).flush();
  last_port_ = port;
}

std::string& PortOutputs::destination(Port port) {
  if (hold_ && &writer(port) == &message_) return held_;
  return writer(port).buffer();
}

void PortOutputs::release_held() {
  if (held_.empty()) return;
  message_.buffer() += held_;
  held_.clear();
}

bool PortOutputs::port_bytes(std::span<const PortByte> bytes) {
  if (format_ != StreamFormat::kRaw || hold_) {
    bool more = true;
    for (const PortByte& b : bytes) more = take(b.port(), b.byte(), b.count()) && more;
    return more;
  }
  // Raw message bytes, the bulk of a long run, go straight into the buffer:
  // copied whole, when no console byte is among them, and then the counts
  // of the first and last line feeds are all that is wanted of the records.
  // On a file both writers share, what the console wrote last goes first.
  if (shared_file_) switch_to(Port::Message);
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
    if (!copied.empty()) {
      last_message_byte_ = static_cast<std::uint8_t>(copied.back());
      message_out_ = true;
    }
  } else if (shared_file_ || &console_ == &message_) {
    // Console bytes among them, on the same file or into the same writer
    // (--console -): each byte in turn, so that each writer is emptied
    // before the other writes and no console byte lands in the buffer
    // this loop is filling.
    out.resize(start);
    bool more = true;
    for (const PortByte& b : bytes) more = take(b.port(), b.byte(), b.count()) && more;
    return more;
  } else {
    char* next = first;
    for (const PortByte& b : bytes) {
      if (b.port() == Port::Console) {
        take(b.port(), b.byte(), b.count());
        continue;
      }
      *next++ = static_cast<char>(b.byte());
      last_message_byte_ = b.byte();
      message_out_ = true;
      if (b.byte() == kLineFeed) [[unlikely]] note_line_feed(b.count());
    }
    message_bytes_ += static_cast<std::uint64_t>(next - first);
    out.resize(static_cast<std::size_t>(next - out.data()));
  }
  message_.maybe_flush();
  return !line_limit_reached() && !console_limit_reached() && !broken();
}

bool PortOutputs::port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) {
  if (format_ != StreamFormat::kRaw || hold_ || !message_only) return port_bytes(records);
  // Raw message bytes, the bulk of a long run, are appended as they are;
  // of the records only the counts of the first and last line feeds are
  // wanted.
  if (shared_file_) switch_to(Port::Message);
  message_.buffer().append(bytes);
  if (const std::uint64_t lines = count_line_feeds(bytes); lines != 0) {
    if (message_lines_ == 0) first_line_at_ = records[bytes.find('\n')].count();
    last_line_at_ = records[bytes.rfind('\n')].count();
    message_lines_ += lines;
  }
  message_bytes_ += bytes.size();
  if (!bytes.empty()) {
    last_message_byte_ = static_cast<std::uint8_t>(bytes.back());
    message_out_ = true;
  }
  message_.maybe_flush();
  return !line_limit_reached() && !console_limit_reached() && !broken();
}

void PortOutputs::note_line_feed(std::uint64_t count) {
  last_line_at_ = count;
  if (message_lines_++ == 0) first_line_at_ = count;
}

bool PortOutputs::take(Port port, std::uint8_t byte, std::uint64_t count) {
  switch_to(port);
  std::string& out = destination(port);
  const std::size_t before = out.size();
  const char c = static_cast<char>(byte);
  if (port == Port::Console) {
    if (mark_console_ && byte >= 0x20 && byte < 0x7F) {
      out += "\x1b[7m";
      out.push_back(c);
      out += "\x1b[27m";
    } else {
      out.push_back(c);
    }
    ++console_bytes_;
    last_console_byte_ = byte;
    console_line_broken_ = false;
  } else {
    if (format_ == StreamFormat::kRaw) {
      out.push_back(c);
    } else {
      append_formatted(format_, std::string_view(&c, 1), out);
    }
    if (out.size() != before) {
      last_message_byte_ = static_cast<std::uint8_t>(out.back());
      message_out_ = true;
    }
    ++message_bytes_;
    if (byte == kLineFeed) note_line_feed(count);
  }
  // A held line goes out whole, between the trace's lines.
  if (&out == &held_ && byte == kLineFeed) release_held();
  writer(port).maybe_flush();
  if (port == Port::Console) return !console_limit_reached() && !broken();
  return !line_limit_reached() && !broken();
}

}  // namespace thrice
