// The board and the loader from C++, and the C interface beside them: the
// first lines of the installed demo image, and a lock-step of the C
// interface's model with a machine.
#include <cstdio>
#include <string>

#include "thrice/cosim.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace {

// Keeps the message stream without its 0x00 framing, up to three lines.
class Lines : public thrice::PortSink {
 public:
  bool port_byte(thrice::Port port, std::uint8_t byte) override {
    if (port != thrice::Port::Message) return true;
    if (byte != 0) text.push_back(static_cast<char>(byte));
    if (byte == '\n') ++lines;
    return lines < 3;
  }
  std::string text;
  int lines = 0;
};

}  // namespace

int main() {
  const thrice::LoadedImage image = thrice::load_image_file(OUTSIDE_IMAGE);
  thrice::Machine machine;
  thrice::load_into(machine, image);
  Lines lines;
  machine.set_sink(&lines);
  machine.run();
  std::fputs(lines.text.c_str(), stdout);

  thrice_cosim* cosim = nullptr;
  char message[256];
  if (thrice_cosim_create_from_file(OUTSIDE_IMAGE, nullptr, 0, &cosim, message, sizeof message) != THRICE_COSIM_OK) {
    std::fprintf(stderr, "outside: %s\n", message);
    return 1;
  }
  thrice::Machine core;
  thrice::load_into(core, image);
  for (int i = 0; i < 1000; ++i) {
    const thrice::Event e = core.step();
    thrice_cosim_retirement r{};
    r.pc = e.pc;
    r.word = e.word;
    if (e.dest == thrice::Dest::Gpr) r.gpr_index = e.dest_index, r.gpr_value = e.dest_value;
    r.hi = core.hi();
    r.lo = core.lo();
    if (e.stored) r.store_size = e.store_size, r.store_address = e.store_address, r.store_value = e.store_value;
    if (thrice_cosim_check_retirement(cosim, &r, sizeof r, nullptr, 0) != THRICE_COSIM_OK) {
      std::fprintf(stderr, "outside: %s\n", thrice_cosim_last_error(cosim));
      return 1;
    }
    if (i == 0) std::printf("%s\n", thrice::format_trace_line(e).c_str());
  }
  std::printf("1000 events match\n");
  thrice_cosim_destroy(cosim);
  return 0;
}
