// One unsigned 32-bit value as one line on the message port: ten decimal
// digits with leading zeros, ": ", the value in English words, CR LF.
#pragma once

#include <stdint.h>

namespace thrice {

extern "C" {

// The image has one thread and one buffer. Built for the host, where
// several threads render expected lines at once, each thread has its own.
#if defined(__mips__)
#define THRICE_PER_THREAD
#else
#define THRICE_PER_THREAD thread_local
#endif

// Ten digits and a NUL, written by format_decimal10; zero at start.
extern THRICE_PER_THREAD char decimal_buffer[11];

// Indexes 0 to 19 name a value below twenty; index 20 + d names the tens
// digit d. Entries 0 and 20 are the empty word.
extern const char* number_words[30];

// Writes value as exactly ten decimal digits and a NUL into decimal_buffer
// and returns it. The text is valid until the next call.
char* format_decimal10(uint32_t value);

// Writes the whole line for value through msg_puts and msg_putc.
void print_number_line(uint32_t value);

}  // extern "C"

}  // namespace thrice
