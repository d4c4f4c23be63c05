// The number line. Every word and text goes through msg_puts, so each is
// followed on the port by a 0x00 byte; single spaces and the CR LF go through
// msg_putc and are not.
#include "render/number_line.h"

#include "boot/ports.h"
#include "render/decimal_digits.h"

namespace thrice {

namespace {

// The words for digit characters. Each is written as the table's address
// plus an offset, so that the compiler folds the - '0' into the load's
// offset instead of subtracting it from every digit. The digit tests below
// compare characters too, and mark as likely what most values take: a digit
// that is not 0, a tens digit of 2 or more.

// The word for the digit character c: "" for '0', "one" to "nine".
const char* word(char c) { return *(number_words + (c - '0')); }

// The word for ten plus the digit character c: "ten" to "nineteen".
const char* teen_word(char c) { return *(number_words + 10 + (c - '0')); }

// The word for the tens digit character c: "twenty" to "ninety" for '2' to
// '9'.
const char* tens_word(char c) { return *(number_words + 20 + (c - '0')); }

// The words of one three-digit group of the value, millions or thousands:
// its hundreds, tens and units digits are d[0], d[1] and d[2], and `zero` is
// the character '0'. A group that is not zero ends with its name: `scale`
// after a text that already ends in a space ("million "), `spaced_scale`
// after a number word (" million ").
[[gnu::always_inline]] inline void print_group(const char* d, const char* scale, const char* spaced_scale, int zero) {
  const char hundreds = d[0];
  const char tens = d[1];
  const char units = d[2];
  if (hundreds != zero) [[likely]] {
    msg_puts(word(hundreds));
    msg_puts(" hundred ");
  }
  // What is left of the group below twenty: one word from "one" to
  // "nineteen", or nothing.
  if (tens >= '2') [[likely]] {
    msg_puts(tens_word(tens));
    msg_putc(' ');
    if (units == zero) {
      msg_puts(scale);
      return;
    }
  } else if (tens == '1') {
    msg_puts(teen_word(units));
    msg_puts(spaced_scale);
    return;
  } else if (units == zero) {
    // Nothing below twenty: the name follows " hundred ", if anything.
    if (hundreds != zero) msg_puts(scale);
    return;
  }
  msg_puts(word(units));
  msg_puts(spaced_scale);
}

}  // namespace

extern "C" {

// Word-aligned, so that every digit pair format_decimal10 writes is an
// aligned halfword.
alignas(4) THRICE_PER_THREAD char decimal_buffer[11];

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

// Kept out of line: print_number_line calls it, so a breakpoint on it or a
// trace sees every line's call.
[[gnu::noinline]] char* format_decimal10(uint32_t value) {
  decimal_buffer[10] = '\0';
  // Ten digits hold every 32-bit value, so none is ever lost.
  write_ten_digits(decimal_buffer, value);
  return decimal_buffer;
}

void print_number_line(uint32_t value) {
  // Every quotient and remainder the words need is a run of the value's
  // decimal digits, so the text format_decimal10 returns is all the
  // arithmetic the line takes: d[0] is value / 1,000,000,000, d[1] the
  // hundreds of millions, and so on down to the units in d[9].
  const char* d = format_decimal10(value);
  // The character '0', kept in a register for the whole line: compared with
  // a register, a digit is one branch; compared with the constant, it takes
  // a load of the constant before each branch.
  const int zero = static_cast<int>(unfolded('0'));
  msg_puts(d);
  msg_puts(": ");

  // Billions: the digit is 1 to 4.
  if (d[0] != zero) [[likely]] {
    msg_puts(word(d[0]));
    msg_puts(" billion ");
  }

  // Millions, then thousands. "million " and "thousand " without their
  // leading space follow a text that already ends in one.
  print_group(d + 1, "million ", " million ", zero);
  print_group(d + 4, "thousand ", " thousand ", zero);

  // Hundreds, tens and units.
  const char hundreds = d[7];
  const char tens = d[8];
  const char units = d[9];
  if (hundreds != zero) [[likely]] {
    msg_puts(word(hundreds));
    msg_puts(" hundred ");
  }
  // The units word is printed also when it is the empty word, which puts
  // only its 0x00 on the port.
  if (tens >= '2') [[likely]] {
    msg_puts(tens_word(tens));
    msg_putc(' ');
  }
  msg_puts(tens == '1' ? teen_word(units) : word(units));

  msg_putc('\r');
  msg_putc('\n');
}

}  // extern "C"

}  // namespace thrice
