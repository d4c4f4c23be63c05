// Console-port and Status routines of the image; the two message-port
// routines, on the road of every number line, are in boot/msg_port.S. Every
// port access is a single byte-wide volatile store: the compiler may not
// widen, merge, drop or reorder it, and no routine ever reads a port back.
#include "boot/ports.h"

#include "boot/memory_map.h"

namespace thrice {

namespace {

void port_store(uint32_t port, int c) {
  *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(port)) =
      static_cast<uint8_t>(c);
}

}  // namespace

extern "C" {

// Nothing in the image calls the next three routines; `used` keeps them in
// the image for the debugger and for code that runs with it loaded.

[[gnu::used]] void console_putc(int c) { port_store(CONSOLE_PORT, c); }

[[gnu::used]] int console_puts(const char* s) {
  for (; *s != '\0'; ++s) port_store(CONSOLE_PORT, *s);
  return 0;
}

[[gnu::used]] void set_status(uint32_t value) {
  // mtc0 rt, $12: Status is coprocessor-0 register 12.
  asm volatile("mtc0 %0, $12" : : "r"(value) : "memory");
}

}  // extern "C"

}  // namespace thrice
