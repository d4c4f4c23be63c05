// Host versions of the message-port routines that render/ writes through.
// They follow the board's rules: msg_putc stores the low 8 bits of its code
// and nothing else; msg_puts stores the string's bytes and then one 0x00.
#include "host_ports.h"

#include <cstring>

#include "boot/ports.h"

namespace thrice {
namespace {

thread_local std::string* active_sink = nullptr;

}  // namespace

MsgPortCapture::MsgPortCapture(std::string& sink) : outer_(active_sink) { active_sink = &sink; }

MsgPortCapture::~MsgPortCapture() { active_sink = outer_; }

extern "C" {

void msg_putc(int c) { active_sink->push_back(static_cast<char>(c & 0xFF)); }

// The string and its NUL, which is the 0x00, in one append.
void msg_puts(const char* s) { active_sink->append(s, std::strlen(s) + 1); }

}  // extern "C"

}  // namespace thrice
