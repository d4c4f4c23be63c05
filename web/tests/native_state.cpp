// The reference for the page's tests: the board library on the host, in
// lock-step one event at a time, printing the whole register state at the
// points asked for, one JSON object a line.
//   native-state IMAGE [--status V] [--irq-at K,...] [--fault KIND@K] POINT...
// A POINT is e:N (after N events, instructions and exceptions together)
// or c:K (the first point where K instructions have retired); points must
// come in increasing order.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "thrice/loader.h"
#include "thrice/machine.h"

using namespace thrice;

namespace {

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "native-state: " << why << "\n";
  std::exit(2);
}

std::uint64_t number(const std::string& s) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0') usage("'" + s + "' is not a number");
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("usage: native-state IMAGE [--status V] [--irq-at K,...] [--fault KIND@K] POINT...");
  MachineConfig config;
  config.engine = Engine::Interpreter;
  std::vector<std::string> points;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--status" || a == "--irq-at" || a == "--fault") && i + 1 >= argc) usage(a + " needs a value");
    if (a == "--status") {
      config.reset_status = static_cast<std::uint32_t>(number(argv[++i]));
    } else if (a == "--irq-at") {
      std::string list = argv[++i];
      for (std::size_t p = 0; p <= list.size();) {
        const std::size_t q = std::min(list.find(',', p), list.size());
        config.irq_at.push_back(number(list.substr(p, q - p)));
        p = q + 1;
      }
    } else if (a == "--fault") {
      const std::string f = argv[++i];
      const std::size_t at = f.find('@');
      const auto kind = exc_from_name(f.substr(0, at));
      if (at == std::string::npos || !kind) usage("'" + f + "' is not KIND@K");
      config.faults.push_back(InjectedFault{*kind, number(f.substr(at + 1))});
    } else {
      points.push_back(a);
    }
  }
  Machine m(config);
  try {
    load_into(m, load_image_file(argv[1]));
  } catch (const ImageError& e) {
    std::cerr << "native-state: " << e.what() << "\n";
    return 2;
  }
  auto events = [&] { return m.counters().instructions + m.counters().exceptions_total(); };
  for (const std::string& p : points) {
    if (p.size() < 3 || p[1] != ':' || (p[0] != 'e' && p[0] != 'c')) usage("'" + p + "' is not e:N or c:K");
    const std::uint64_t n = number(p.substr(2));
    if (p[0] == 'e') {
      while (events() < n) m.step();
    } else {
      while (m.counters().instructions < n) m.step();
    }
    std::printf("{\"point\":\"%s\",\"retired\":%llu,\"events\":%llu,\"gpr\":[", p.c_str(),
                static_cast<unsigned long long>(m.counters().instructions), static_cast<unsigned long long>(events()));
    for (unsigned r = 0; r < 32; ++r) std::printf("%s%u", r ? "," : "", m.reg(r));
    std::printf("],\"hi\":%u,\"lo\":%u,\"pc\":%u,\"npc\":%u,\"status\":%u,\"cause\":%u,\"epc\":%u,\"badvaddr\":%u}\n", m.hi(),
                m.lo(), m.pc(), m.npc(), m.cop0(cop0::kStatus), m.cop0(cop0::kCause), m.cop0(cop0::kEpc),
                m.cop0(cop0::kBadVAddr));
  }
  return 0;
}
