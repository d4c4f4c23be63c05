// The number line. Every word and text goes through msg_puts, so each is
// followed on the port by a 0x00 byte; single spaces and the CR LF go through
// msg_putc and are not.
#include "render/number_line.h"

#include "boot/ports.h"

namespace thrice {

extern "C" {

char decimal_buffer[11];

// Never written, but deliberately not const: the table belongs to the
// initialised-data region of the memory map, the words to read-only data.
const char* number_words[30] = {
    "",        "one",     "two",       "three",    "four",
    "five",    "six",     "seven",     "eight",    "nine",
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
    "",        "ten",     "twenty",    "thirty",   "forty",
    "fifty",   "sixty",   "seventy",   "eighty",   "ninety",
};

char* format_decimal10(uint32_t value) {
  decimal_buffer[10] = '\0';
  // Ten digits hold every 32-bit value, so none is ever lost.
  for (int position = 9; position >= 0; --position) {
    decimal_buffer[position] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return decimal_buffer;
}

void print_number_line(uint32_t value) {
  uint32_t r = value;

  msg_puts(format_decimal10(value));
  msg_puts(": ");

  // Billions: the digit is 1 to 4.
  if (r > 999'999'999) {
    msg_puts(number_words[r / 1'000'000'000]);
    msg_puts(" billion ");
    r %= 1'000'000'000;
  }

  // Millions. "million " without its leading space follows a text that
  // already ends in one, when no millions digit of its own comes after.
  if (r > 99'999'999) {
    msg_puts(number_words[r / 100'000'000]);
    msg_puts(" hundred ");
    r %= 100'000'000;
    if (r <= 999'999) msg_puts("million ");
  }
  if (r > 19'999'999) {
    msg_puts(number_words[20 + r / 10'000'000]);
    msg_putc(' ');
    r %= 10'000'000;
    if (r <= 999'999) msg_puts("million ");
  }
  if (r > 999'999) {
    // r is below 20,000,000 here: one word from "one" to "nineteen".
    msg_puts(number_words[r / 1'000'000]);
    msg_puts(" million ");
    r %= 1'000'000;
  }

  // Thousands, in the same three steps.
  if (r > 99'999) {
    msg_puts(number_words[r / 100'000]);
    msg_puts(" hundred ");
    r %= 100'000;
    if (r < 1'000) msg_puts("thousand ");
  }
  if (r >= 20'000) {
    msg_puts(number_words[20 + r / 10'000]);
    msg_putc(' ');
    r %= 10'000;
    if (r < 1'000) msg_puts("thousand ");
  }
  if (r >= 1'000) {
    // r is below 20,000 here: one word from "one" to "nineteen".
    msg_puts(number_words[r / 1'000]);
    msg_puts(" thousand ");
    r %= 1'000;
  }

  // Hundreds, tens and units.
  if (r >= 100) {
    msg_puts(number_words[r / 100]);
    msg_puts(" hundred ");
    r %= 100;
  }
  if (r >= 20) {
    msg_puts(number_words[20 + r / 10]);
    msg_putc(' ');
    r %= 10;
  }
  // Printed also when r is 0: the empty word puts only its 0x00 on the port.
  msg_puts(number_words[r]);

  msg_putc('\r');
  msg_putc('\n');
}

}  // extern "C"

}  // namespace thrice
