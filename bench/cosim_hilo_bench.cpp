// The cost per event of HI and LO that a core knows only some retirements
// after their writer, side by side: the records checked as they come with
// HI/LO in them; with HI/LO reported later through
// thrice_cosim_hilo_known() (the kit holds only the writers' values); and
// the way a testbench had to do it before, holding every record from a
// writer on until its HI/LO are known. The records are made beforehand
// from the board's own run of the image, so only the checking is timed.
//
//   thrice-cosim-hilo-bench [IMAGE] [--delay N] [--events N]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "thrice/cosim.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace {

struct Record {
  bool retired;
  bool writes_hilo;
  thrice_cosim_retirement retirement;
  thrice_cosim_exception exception;
};

std::vector<Record> records_of(const thrice::LoadedImage& image, std::uint64_t limit) {
  thrice::Machine m;
  thrice::load_into(m, image);
  struct Lines final : thrice::PortSink {
    bool port_byte(thrice::Port port, std::uint8_t byte) override {
      if (port == thrice::Port::Message && byte == '\n') done = true;
      return true;
    }
    bool done = false;
  } lines;
  m.set_sink(&lines);
  std::vector<Record> out;
  while (!lines.done && out.size() < limit) {
    const thrice::Event e = m.step();
    Record r{};
    r.retired = e.kind == thrice::Event::Kind::Retired;
    if (r.retired) {
      thrice_cosim_retirement& t = r.retirement;
      t.pc = e.pc;
      t.word = e.word;
      if (e.dest == thrice::Dest::Gpr) {
        t.gpr_written = 1;
        t.gpr_index = e.dest_index;
        t.gpr_value = e.dest_value;
      }
      t.hi = m.hi();
      t.lo = m.lo();
      if (e.stored) {
        t.store_size = e.store_size;
        t.store_address = e.store_address;
        t.store_value = e.store_value;
      }
      r.writes_hilo = e.dest == thrice::Dest::Hi || e.dest == thrice::Dest::Lo || e.dest == thrice::Dest::HiLo;
    } else {
      r.exception = {e.pc, static_cast<std::uint32_t>(e.exc), e.epc, e.cause, e.badvaddr, 0, 0, 0};
    }
    out.push_back(r);
  }
  return out;
}

enum class Mode { AtRetirement, KitHolds, TestbenchHolds };

bool check(thrice_cosim* c, const Record& r) {
  return (r.retired ? thrice_cosim_check_retirement(c, &r.retirement, sizeof r.retirement, nullptr, 0)
                    : thrice_cosim_check_exception(c, &r.exception, sizeof r.exception, nullptr, 0)) == THRICE_COSIM_OK;
}

// One pass over the records; false at a mismatch.
bool pass(thrice_cosim* c, const std::vector<Record>& records, Mode mode, unsigned delay) {
  std::deque<std::pair<std::size_t, const Record*>> later;  // due index, writer (kit holds)
  std::deque<const Record*> held;                           // every record since a writer (testbench holds)
  std::size_t release_at = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    switch (mode) {
      case Mode::AtRetirement:
        if (!check(c, r)) return false;
        break;
      case Mode::KitHolds:
        if (!check(c, r)) return false;
        if (r.writes_hilo) later.push_back({i + delay, &r});
        while (!later.empty() && later.front().first <= i) {
          const Record* w = later.front().second;
          if (thrice_cosim_hilo_known(c, w->retirement.hi, w->retirement.lo) != THRICE_COSIM_OK) return false;
          later.pop_front();
        }
        break;
      case Mode::TestbenchHolds:
        if (r.writes_hilo && held.empty()) release_at = i + delay;
        if (r.writes_hilo || !held.empty())
          held.push_back(&r);
        else if (!check(c, r))
          return false;
        if (!held.empty() && i >= release_at) {
          for (const Record* h : held) {
            if (!check(c, *h)) return false;
          }
          held.clear();
        }
        break;
    }
  }
  for (const auto& [due, w] : later) {
    if (thrice_cosim_hilo_known(c, w->retirement.hi, w->retirement.lo) != THRICE_COSIM_OK) return false;
  }
  for (const Record* h : held) {
    if (!check(c, *h)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = THRICE_ALU_IMAGE;
  unsigned delay = 32;
  std::uint64_t events = 20000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc)
      delay = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--events") == 0 && i + 1 < argc)
      events = std::strtoull(argv[++i], nullptr, 10);
    else if (argv[i][0] != '-')
      path = argv[i];
    else {
      std::fprintf(stderr, "usage: thrice-cosim-hilo-bench [IMAGE] [--delay N] [--events N]\n");
      return 2;
    }
  }
  thrice::LoadedImage image;
  try {
    image = thrice::load_image_file(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thrice-cosim-hilo-bench: %s\n", e.what());
    return 2;
  }
  const std::vector<Record> records = records_of(image, 1000000);
  std::size_t writers = 0;
  for (const Record& r : records) writers += r.writes_hilo ? 1 : 0;
  std::printf("%s: %zu events a pass, %zu write HI/LO; HI/LO known %u retirements after the writer\n", path.c_str(),
              records.size(), writers, delay);
  const struct {
    const char* name;
    Mode mode;
  } modes[] = {{"HI/LO in each record", Mode::AtRetirement},
               {"HI/LO late, the kit holds them", Mode::KitHolds},
               {"HI/LO late, the testbench holds records", Mode::TestbenchHolds}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& m : modes) {
      thrice_cosim_config config{};
      config.drives = THRICE_COSIM_DRIVES_GPR_WRITE;
      thrice_cosim* c = nullptr;
      char message[256];
      if (thrice_cosim_create_from_file(path.c_str(), &config, sizeof config, &c, message, sizeof message) !=
          THRICE_COSIM_OK) {
        std::fprintf(stderr, "thrice-cosim-hilo-bench: %s\n", message);
        return 2;
      }
      if (m.mode == Mode::KitHolds) thrice_cosim_set_hilo(c, THRICE_COSIM_HILO_LATE);
      std::uint64_t done = 0;
      const auto start = std::chrono::steady_clock::now();
      while (done < events) {
        thrice_cosim_reset(c);
        if (!pass(c, records, m.mode, delay)) {
          std::fprintf(stderr, "thrice-cosim-hilo-bench: %s: %s\n", m.name, thrice_cosim_last_error(c));
          return 1;
        }
        done += records.size();
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round == 1) std::printf("  %-42s %6.1f ns an event\n", m.name, seconds * 1e9 / static_cast<double>(done));
      thrice_cosim_destroy(c);
    }
  }
  return 0;
}
