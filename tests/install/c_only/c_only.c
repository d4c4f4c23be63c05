/* The C interface from a C-only project: two models of the installed demo
 * image, one stepped and one checked against the first's events as a core's
 * records, for 500 events. */
#include <stdio.h>
#include <string.h>

#include "thrice/cosim.h"

/* Copies each event from `board` into a zeroed record and hands it to `checked` before taking the
   next step, so both models advance through the same sequence. The first call that does not return
   THRICE_COSIM_OK ends the program with exit status 1; the closing line is printed only after all
   500 events pass. */
int main(void) {
  thrice_cosim* board = NULL;
  thrice_cosim* checked = NULL;
  char message[256];
  thrice_cosim_config config;
  int i;
  memset(&config, 0, sizeof config);
  config.drives = THRICE_COSIM_DRIVES_COP0;
  /* Compares the library's version with the header's before any struct is passed across the
     interface. */
  if (thrice_cosim_version() != THRICE_COSIM_VERSION) {
    fprintf(stderr, "c_only: library version %u, header %u\n", (unsigned)thrice_cosim_version(),
            (unsigned)THRICE_COSIM_VERSION);
    return 1;
  }
  /* The || skips the second create when the first fails, so `message` is not overwritten before it
     is printed. */
  if (thrice_cosim_create_from_file(C_ONLY_IMAGE, &config, sizeof config, &board, message, sizeof message) !=
          THRICE_COSIM_OK ||
      thrice_cosim_create_from_file(C_ONLY_IMAGE, &config, sizeof config, &checked, message, sizeof message) !=
          THRICE_COSIM_OK) {
    fprintf(stderr, "c_only: %s\n", message);
    return 1;
  }
  for (i = 0; i < 500; ++i) {
    thrice_cosim_event e;
    thrice_cosim_status status;
    if (thrice_cosim_step(board, &e, sizeof e) != THRICE_COSIM_OK) return 1;
    if (e.kind == THRICE_COSIM_RETIRED) {
      thrice_cosim_retirement r;
      memset(&r, 0, sizeof r);
      r.pc = e.pc;
      r.word = e.word;
      /* An instruction with neither destination, such as a plain store, keeps gpr_index 0,
         gpr_value 0 and cop0_written 0 from the memset. */
      if (e.dest == THRICE_COSIM_DEST_GPR) r.gpr_index = e.dest_index, r.gpr_value = e.dest_value;
      r.hi = e.hi;
      r.lo = e.lo;
      r.store_size = e.store_size;
      r.store_address = e.store_address;
      r.store_value = e.store_value;
      r.status = e.status;
      if (e.dest == THRICE_COSIM_DEST_COP0) r.cop0_written = 1, r.cop0_index = e.dest_index, r.cop0_value = e.dest_value;
      status = thrice_cosim_check_retirement(checked, &r, sizeof r, NULL, 0);
    } else {
      thrice_cosim_exception x;
      memset(&x, 0, sizeof x);
      x.pc = e.pc;
      x.exc_code = e.exc_code;
      x.epc = e.epc;
      x.cause = e.cause;
      x.badvaddr = e.badvaddr;
      x.status = e.status;
      status = thrice_cosim_check_exception(checked, &x, sizeof x, NULL, 0);
    }
    /* Both branches set `status`, so one test covers either kind of record. */
    if (status != THRICE_COSIM_OK) {
      fprintf(stderr, "c_only: %s\n", thrice_cosim_last_error(checked));
      return 1;
    }
  }
  printf("interface version %u, 500 events match\n", (unsigned)thrice_cosim_version());
  thrice_cosim_destroy(board);
  thrice_cosim_destroy(checked);
  return 0;
}
