// The image's message-port routines, built for the host, append to a string.
#pragma once

#include <mutex>
#include <string>

namespace thrice {

// While one of these lives, every byte that msg_putc and msg_puts store goes
// to `sink`. The routines of render/ are plain functions with no context to
// pass a sink through, and their decimal_buffer is one static buffer, so the
// sink is process-wide state: a capture holds a process-wide lock for its
// lifetime, which keeps generators on different threads from mixing their
// bytes or sharing decimal_buffer mid-line. Keep a capture to one routine
// call and never nest two on one thread.
class MsgPortCapture {
 public:
  explicit MsgPortCapture(std::string& sink);
  ~MsgPortCapture();
  MsgPortCapture(const MsgPortCapture&) = delete;
  MsgPortCapture& operator=(const MsgPortCapture&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace thrice
