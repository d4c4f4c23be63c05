// The demo: a banner, then one number line for each power of three, for ever.
#include <stdint.h>

#include "boot/ports.h"
#include "demo/banner.h"
#include "render/number_line.h"

// Called once by reset_entry; never returns.
[[noreturn]] void main() {
  thrice::msg_puts(thrice::banner);
  uint32_t n = 3;
  for (;;) {
    thrice::print_number_line(n);
    // Three times n, modulo 2^32.
    n = n + 2 * n;
  }
}
