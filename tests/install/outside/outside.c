/* The C interface from C: the installed demo image until its second line. */
#include <stdio.h>

#include "thrice/cosim.h"

/* Steps the model made from the image named in argv[1] and echoes its message bytes, with on_byte
   and the main loop sharing one newline counter. */
struct lines {
  int count;
};

static void on_byte(void* user, uint32_t port, uint8_t byte) {
  struct lines* lines = user;
  if (port != THRICE_COSIM_PORT_MESSAGE) return;
  if (byte != 0) putchar(byte);
  if (byte == '\n') ++lines->count;
}

int main(int argc, char** argv) {
  thrice_cosim* cosim = NULL;
  char message[256];
  struct lines lines = {0};
  thrice_cosim_config config = {0};
  if (argc != 2) return 2;
  if (thrice_cosim_create_from_file(argv[1], &config, sizeof config, &cosim, message, sizeof message) !=
      THRICE_COSIM_OK) {
    fprintf(stderr, "outside_c: %s\n", message);
    return 1;
  }
  thrice_cosim_set_port_callback(cosim, on_byte, &lines);
  /* The count changes through the callback while the model steps, so the callback has to be
     registered before this loop; without it only an error would end the loop. */
  while (lines.count < 2) {
    thrice_cosim_event event;
    if (thrice_cosim_step(cosim, &event, sizeof event) != THRICE_COSIM_OK) {
      fprintf(stderr, "outside_c: %s\n", thrice_cosim_last_error(cosim));
      return 1;
    }
  }
  printf("interface version %u\n", (unsigned)thrice_cosim_version());
  thrice_cosim_destroy(cosim);
  return 0;
}
