// Buffered writes to a file descriptor that remember why they failed, and a
// stream buffer over the same writer for the commands that speak streams.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

namespace thrice {

// A buffered output file descriptor. A write that fails (a closed pipe, a
// full disk) marks it broken; the run then stops and the tool says why, or
// ends quietly when the reader of a pipe has gone (pipe_closed()).
class FdWriter {
 public:
  explicit FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // Opens the file `path` for writing, truncated. Null, with the reason in
  // `error`, when it cannot be opened.
  static std::unique_ptr<FdWriter> open(const std::string& path, std::string& error);

  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  ~FdWriter();

  std::string& buffer() { return buffer_; }
  void maybe_flush() {
    if (buffer_.size() >= kFlushSize) flush();
  }
  bool flush();
  bool broken() const { return error_number_ != 0; }
  // The write failed because nothing reads the pipe any more.
  bool pipe_closed() const;
  // The system's reason for the failed write; empty while none failed.
  std::string error() const;
  int error_number() const { return error_number_; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  void set_close_on_destroy(bool close) { close_ = close; }
  // Called before bytes go out: a progress line on the same terminal
  // erases itself there.
  void set_before_write(std::function<void()> hook) { before_write_ = std::move(hook); }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  int fd_;
  std::string name_;
  std::string buffer_;
  int error_number_ = 0;
  bool close_ = false;
  std::function<void()> before_write_;
};

// A stream buffer over a file descriptor: writes go through an FdWriter,
// reads fill a block at a time. It remembers why a read or a write failed,
// so the tool can name the reason.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd), writer_(fd, {}) {}
  ~FdStreamBuf() override = default;  // the writer flushes what is left
  FdStreamBuf(const FdStreamBuf&) = delete;
  FdStreamBuf& operator=(const FdStreamBuf&) = delete;

  int error_number() const { return read_error_ != 0 ? read_error_ : writer_.error_number(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;
  int_type underflow() override;

 private:
  int fd_;
  FdWriter writer_;
  int read_error_ = 0;
  char in_[1 << 16];
};

}  // namespace thrice
