// The image's output: byte stores to the two ports, and the one write to the
// coprocessor-0 Status register. Routines that render text depend on nothing
// else of the machine, so a host program can provide msg_putc and msg_puts
// behind this same header and run that code unchanged.
#pragma once

#include <stdint.h>

namespace thrice {

extern "C" {

// Stores the low 8 bits of c to MSG_PORT; nothing follows it.
void msg_putc(int c);

// Stores every byte of s before its NUL to MSG_PORT, then one 0x00 byte.
void msg_puts(const char* s);

// Stores the low 8 bits of c to CONSOLE_PORT.
void console_putc(int c);

// Stores every byte of s before its NUL to CONSOLE_PORT, with no terminator
// after them. Always returns 0.
int console_puts(const char* s);

// Writes value to the coprocessor-0 Status register.
void set_status(uint32_t value);

}  // extern "C"

}  // namespace thrice
