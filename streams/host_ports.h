// The image's message-port routines, built for the host, append to a string.
#pragma once

#include <string>

namespace thrice {

// While one of these lives, every byte that msg_putc and msg_puts store on
// this thread goes to `sink`. The routines of render/ are plain functions
// with no context to pass a sink through, so the sink is per-thread state
// (as is render/'s decimal_buffer on the host): generators on different
// threads never mix their bytes. Keep a capture to one routine call and
// never nest two on one thread.
class MsgPortCapture {
 public:
  explicit MsgPortCapture(std::string& sink);
  ~MsgPortCapture();
  MsgPortCapture(const MsgPortCapture&) = delete;
  MsgPortCapture& operator=(const MsgPortCapture&) = delete;

 private:
  std::string* outer_;
};

}  // namespace thrice
