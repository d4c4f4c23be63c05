#include "fd_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ios>

#include "signals.h"

namespace thrice {

FdWriter::~FdWriter() {
  flush();
  if (close_) ::close(fd_);
}

std::unique_ptr<FdWriter> FdWriter::open(const std::string& path, std::string& error) {
  // Emptied only once no other thrice holds it: two runs writing one file
  // would tear each other's lines.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat info{};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // A file system without locks leaves the file unguarded, as before.
  if (regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    error = "another thrice is writing this file";
    ::close(fd);
    return nullptr;
  }
  if (regular && ::ftruncate(fd, 0) != 0) {
    error = std::string("cannot empty: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  auto writer = std::make_unique<FdWriter>(fd, path);
  writer->set_close_on_destroy(true);
  return writer;
}

bool FdWriter::pipe_closed() const { return error_number_ == EPIPE; }

std::string FdWriter::error() const { return broken() ? std::strerror(error_number_) : std::string(); }

bool FdWriter::flush() {
  // The hook runs only when bytes are really about to go out, so an empty flush leaves the
  // progress line alone.
  if (!broken() && !buffer_.empty() && before_write_) before_write_();
  std::size_t done = 0;
  while (!broken() && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_number_ = errno;
      break;
    }
    // write may take only part of the buffer, so the loop goes on from the first byte not yet
    // accepted.
    done += static_cast<std::size_t>(n);
  }
  // Cleared after a failure too: the unwritten rest is dropped, so the buffer cannot grow behind a
  // broken descriptor.
  buffer_.clear();
  return !broken();
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
  if (writer_.broken()) return traits_type::eof();
  // An eof argument carries no character to store, and not_eof then turns it into a value that
  // means success.
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    writer_.buffer().push_back(traits_type::to_char_type(c));
    writer_.maybe_flush();
  }
  return writer_.broken() ? traits_type::eof() : traits_type::not_eof(c);
}

std::streamsize FdStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (writer_.broken()) return 0;
  writer_.buffer().append(s, static_cast<std::size_t>(n));
  writer_.maybe_flush();
  return writer_.broken() ? 0 : n;
}

int FdStreamBuf::sync() { return writer_.flush() ? 0 : -1; }

FdStreamBuf::int_type FdStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const ssize_t n = ::read(fd_, in_, sizeof in_);
    // A signal that asks the command to stop ends the input here.
    if (n < 0 && errno == EINTR && stop_flag().load()) return traits_type::eof();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_error_ = errno;
      // The stream turns a throw from its buffer into badbit.
      throw std::ios_base::failure(std::strerror(read_error_));
    }
    if (n == 0) return traits_type::eof();
    setg(in_, in_, in_ + n);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace thrice
