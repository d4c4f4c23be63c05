// The kit for cores of another make (thrice/cosim_relax.h): waivers that
// adopt the core's value and name each kind once, HI/LO reported after the
// retirement, port bytes on the bus before their store retires, the time
// unit in reports. The "core" is a second machine, changed where a test
// makes it differ, whose events become records; the images are the shipped
// test images and the demo, run to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/twin.h"
#include "thrice/cosim.h"
#include "thrice/instruction.h"
#include "thrice/loader.h"
#include "thrice/machine.h"

namespace thrice {
namespace {

std::vector<std::uint8_t> test_image(const std::string& name) {
  return test::read_file_bytes(name == "demo" ? test::image_path() : test::bin_dir() + "/tests/" + name + ".elf");
}

// A core whose events are the board's, after `change` has had its say at
// each retirement (it may set registers: the core's own choice).
struct Core {
  explicit Core(const std::vector<std::uint8_t>& image) { load_into(machine, load_image(image, "image.elf")); }
  thrice_cosim_retirement record(const Event& e) const {
    thrice_cosim_retirement r{};
    r.pc = e.pc;
    r.word = e.word;
    if (e.dest == Dest::Gpr) {
      r.gpr_written = 1;
      r.gpr_index = e.dest_index;
      r.gpr_value = machine.reg(e.dest_index);
    }
    r.hi = machine.hi();
    r.lo = machine.lo();
    if (e.stored) {
      r.store_size = e.store_size;
      r.store_address = e.store_address;
      r.store_value = e.store_value;
    }
    r.status = machine.cop0(cop0::kStatus);
    r.next_pc = machine.in_delay_slot() ? machine.npc() : machine.pc();
    if (e.dest == Dest::Cop0) {
      r.cop0_written = 1;
      r.cop0_index = e.dest_index;
      r.cop0_value = e.dest_value;
    }
    return r;
  }
  thrice_cosim_exception exception(const Event& e) const {
    return {e.pc, static_cast<std::uint32_t>(e.exc), e.epc, e.cause, e.badvaddr, machine.cop0(cop0::kStatus), 0, 0};
  }
  Machine machine;
};

struct Model {
  // The records here carry neither operands nor loads.
  static constexpr std::uint32_t kDrives =
      THRICE_COSIM_DRIVES_ALL & ~(THRICE_COSIM_DRIVES_OPERANDS | THRICE_COSIM_DRIVES_LOAD);
  explicit Model(const std::vector<std::uint8_t>& image, std::uint32_t drives = kDrives) {
    thrice_cosim_config config{};
    config.drives = drives;
    char message[256];
    EXPECT_EQ(thrice_cosim_create_from_bytes(image.data(), image.size(), "image.elf", &config, sizeof config, &cosim,
                                             message, sizeof message),
              THRICE_COSIM_OK)
        << message;
  }
  ~Model() { thrice_cosim_destroy(cosim); }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  std::string error() const { return thrice_cosim_last_error(cosim); }
  thrice_cosim* cosim = nullptr;
};

bool divides_by_zero(const Machine& m, const Event& e) {
  return (e.op == Op::Div || e.op == Op::Divu) && m.reg(Instruction(e.word).rt()) == 0;
}

// A core that gives HI = LO = 0 for a division by zero.
void zero_division_gives_zero(Machine& m, const Event& e) {
  if (!divides_by_zero(m, e)) return;
  m.set_hi(0);
  m.set_lo(0);
}

// Runs `image` with `core_change` applied to the core after each
// retirement, until its first message line or `limit` events: the status
// of the first check that failed, else of finish. With `late` the core
// reports HI and LO `delay` retirements after each writer.
struct Outcome {
  thrice_cosim_status status = THRICE_COSIM_OK;
  std::uint64_t events = 0;
  std::string message;         // the core's message port
  std::optional<Event> first;  // the first event core_change altered
};

Outcome run(Model& model, const std::vector<std::uint8_t>& image,
            const std::function<void(Machine&, const Event&)>& core_change, bool late = false, unsigned delay = 0,
            std::uint64_t limit = 200000) {
  Core core(image);
  struct Sink final : PortSink {
    bool port_byte(Port port, std::uint8_t byte) override {
      if (port == Port::Message) text += static_cast<char>(byte);
      return true;
    }
    std::string text;
  } sink;
  core.machine.set_sink(&sink);
  Outcome result;
  std::deque<std::pair<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>>> known;  // due count, hi, lo
  auto deliver = [&](std::uint64_t now, bool all) {
    while (!known.empty() && (all || known.front().first <= now) && result.status == THRICE_COSIM_OK) {
      result.status = thrice_cosim_hilo_known(model.cosim, known.front().second.first, known.front().second.second);
      known.pop_front();
    }
  };
  while (result.status == THRICE_COSIM_OK && result.events < limit && sink.text.find('\n') == std::string::npos) {
    const Event e = core.machine.step();
    ++result.events;
    if (e.kind == Event::Kind::Exception) {
      const thrice_cosim_exception x = core.exception(e);
      result.status = thrice_cosim_check_exception(model.cosim, &x, sizeof x, nullptr, 0);
      continue;
    }
    const std::uint32_t hi = core.machine.hi(), lo = core.machine.lo();
    core_change(core.machine, e);
    if (!result.first && (hi != core.machine.hi() || lo != core.machine.lo())) result.first = e;
    // An instruction that reads HI or LO waits for the values: the core's
    // divider interlocks MFHI and MFLO.
    if (e.op == Op::Mfhi || e.op == Op::Mflo) deliver(e.count, true);
    if (result.status != THRICE_COSIM_OK) break;
    const thrice_cosim_retirement r = core.record(e);
    result.status = thrice_cosim_check_retirement(model.cosim, &r, sizeof r, nullptr, 0);
    if (late && (e.dest == Dest::Hi || e.dest == Dest::Lo || e.dest == Dest::HiLo)) {
      known.push_back({e.count + delay, {core.machine.hi(), core.machine.lo()}});
    }
    if (result.status == THRICE_COSIM_OK && e.stored && (e.store_address == 0xFF0 || e.store_address == 0xFFFF)) {
      result.status = thrice_cosim_bus_store(model.cosim, e.store_address, 1, e.store_value);
    }
    deliver(e.count, false);
  }
  deliver(0, true);
  if (result.status == THRICE_COSIM_OK) result.status = thrice_cosim_finish(model.cosim);
  result.message = sink.text;
  return result;
}

const auto kNoChange = [](Machine&, const Event&) {};

// alu.elf divides by zero and checks the board's result: a core that gives
// 0 stops the lock-step there, unless the difference is waived; then the
// model takes the core's values, the image prints the core's own verdict,
// every other field is still compared, and the summary names the kind once.
TEST(CosimRelax, AWaiverAdoptsTheCoresValueAndIsNamedOnceInTheSummary) {
  const auto image = test_image("alu");
  {
    Model model(image);
    const Outcome r = run(model, image, zero_division_gives_zero);
    ASSERT_EQ(r.status, THRICE_COSIM_MISMATCH);
    ASSERT_TRUE(r.first);
    // alu divides 0 by 0 first, so HI (the dividend) agrees.
    const std::string expected = test::event_where(*r.first) + ": lo: expected ";
    EXPECT_EQ(model.error().substr(0, expected.size()), expected);
  }
  Model model(image);
  ASSERT_EQ(thrice_cosim_set_waivers(model.cosim, "div-by-zero:hilo"), THRICE_COSIM_OK);
  const Outcome r = run(model, image, zero_division_gives_zero);
  ASSERT_EQ(r.status, THRICE_COSIM_OK) << model.error();
  EXPECT_EQ(r.message.substr(0, 16), "alu: FAIL check ") << "the core's own verdict on its division";
  const std::string summary = thrice_cosim_summary(model.cosim);
  ASSERT_TRUE(r.first);
  const std::string head = "waived div-by-zero:hilo at ";
  EXPECT_EQ(summary.substr(0, head.size()), head) << summary;
  EXPECT_NE(summary.find(", first at " + test::event_where(*r.first) + ": lo: model ffffffff, core 00000000"),
            std::string::npos)
      << summary;
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1) << summary;

  // A waiver of something else leaves the difference a mismatch, and a
  // fault elsewhere is still found with the waiver given.
  Model other(image);
  ASSERT_EQ(thrice_cosim_set_waivers(other.cosim, "div-overflow:hilo, mult:hi"), THRICE_COSIM_OK);
  EXPECT_EQ(run(other, image, zero_division_gives_zero).status, THRICE_COSIM_MISMATCH);
  EXPECT_EQ(std::string(thrice_cosim_summary(other.cosim)), "");
  Model faulty(image);
  ASSERT_EQ(thrice_cosim_set_waivers(faulty.cosim, "div-by-zero:hilo"), THRICE_COSIM_OK);
  const Outcome f = run(faulty, image, [](Machine& m, const Event& e) {
    zero_division_gives_zero(m, e);
    if (e.op == Op::Multu) m.set_lo(m.lo() ^ 1);
  });
  EXPECT_EQ(f.status, THRICE_COSIM_MISMATCH);
  EXPECT_NE(faulty.error().find("(multu "), std::string::npos) << faulty.error();
}

TEST(CosimRelax, BadWaiversAreRefusedByName) {
  const auto image = test_image("alu");
  Model model(image);
  const struct {
    const char* list;
    const char* error;
  } cases[] = {
      {"div-by-zero", "waiver \"div-by-zero\" is not CLASS:FIELD"},
      {"divide:hi", "waiver \"divide:hi\": no instruction class \"divide\" (a mnemonic, div-by-zero or div-overflow)"},
      {"mult:pc", "waiver \"mult:pc\": no field \"pc\" (hi, lo, hilo or gpr)"},
      {"mult:hi,,foo:lo", "waiver \"foo:lo\": no instruction class \"foo\" (a mnemonic, div-by-zero or div-overflow)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrice_cosim_set_waivers(model.cosim, c.list), THRICE_COSIM_E_ARGUMENT) << c.list;
    EXPECT_EQ(model.error(), c.error);
  }
  EXPECT_EQ(thrice_cosim_set_waivers(model.cosim, nullptr), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(thrice_cosim_set_waivers(model.cosim, " mfc0:gpr  div-by-zero:lo,"), THRICE_COSIM_OK);
  EXPECT_EQ(thrice_cosim_set_hilo(model.cosim, 3), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(thrice_cosim_set_time_unit(model.cosim, -16), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(thrice_cosim_hilo_known(model.cosim, 0, 0), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(thrice_cosim_set_cop0_style(model.cosim, 2, 0x80), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(model.error(), "coprocessor 0 style 2 is not 0 or 1");
  EXPECT_EQ(thrice_cosim_set_cop0_style(model.cosim, THRICE_COSIM_COP0_SHARED, 0x82), THRICE_COSIM_E_ARGUMENT);
  EXPECT_EQ(model.error(), "exception vector 00000082 is not word-aligned");
  Model no_bus(image, THRICE_COSIM_DRIVES_COP0);
  EXPECT_EQ(thrice_cosim_set_bus_window(no_bus.cosim, 4), THRICE_COSIM_E_ARGUMENT);
}

// HI and LO reported after their writer's retirement, by any delay up to
// the next read: the same verdict as at retirement; a wrong value is named
// at its writer; with waivers too.
TEST(CosimRelax, HiLoReportedLateAreComparedAtTheirWriter) {
  const auto image = test_image("alu");
  for (const unsigned delay : {0u, 1u, 7u, 40u}) {
    SCOPED_TRACE("delay " + std::to_string(delay));
    Model model(image);
    ASSERT_EQ(thrice_cosim_set_hilo(model.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
    const Outcome r = run(model, image, kNoChange, true, delay);
    EXPECT_EQ(r.status, THRICE_COSIM_OK) << model.error();
    EXPECT_EQ(r.message, "alu: pass, 1428 checks\r\n");
  }
  // The records' own HI and LO are not looked at.
  Model ignored(image);
  ASSERT_EQ(thrice_cosim_set_hilo(ignored.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
  std::optional<Event> first_mult;
  const Outcome wrong = run(
      ignored, image,
      [&](Machine& m, const Event& e) {
        if (e.op == Op::Mult && !first_mult) {
          first_mult = e;
          m.set_hi(m.hi() + 1);
        }
      },
      true, 5);
  ASSERT_EQ(wrong.status, THRICE_COSIM_MISMATCH);
  ASSERT_TRUE(first_mult);
  EXPECT_EQ(ignored.error().substr(0, ignored.error().find(": expected")),
            test::event_where(*first_mult) + ": hi (reported late)");

  Model waived(image);
  ASSERT_EQ(thrice_cosim_set_hilo(waived.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
  ASSERT_EQ(thrice_cosim_set_waivers(waived.cosim, "div-by-zero:hilo"), THRICE_COSIM_OK);
  const Outcome w = run(waived, image, zero_division_gives_zero, true, 3);
  EXPECT_EQ(w.status, THRICE_COSIM_OK) << waived.error();
  EXPECT_NE(std::string(thrice_cosim_summary(waived.cosim)).find("waived div-by-zero:hilo at "), std::string::npos);

  // Never reported: named at the end; reported with none waiting: at once.
  Model never(image);
  ASSERT_EQ(thrice_cosim_set_hilo(never.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
  const Outcome n = run(never, image, kNoChange, false);
  EXPECT_EQ(n.status, THRICE_COSIM_MISMATCH);
  EXPECT_NE(never.error().find(": hi/lo never reported: "), std::string::npos) << never.error();
  Model extra(image);
  ASSERT_EQ(thrice_cosim_set_hilo(extra.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
  EXPECT_EQ(thrice_cosim_hilo_known(extra.cosim, 1, 2), THRICE_COSIM_MISMATCH);
  EXPECT_EQ(extra.error(),
            "hilo known: hi 00000001 lo 00000002 reported, but no retired instruction that writes HI or "
            "LO waits for them");

  // Not reported at all: a wrong HI shows where MFHI reads it.
  Model blind(image);
  ASSERT_EQ(thrice_cosim_set_hilo(blind.cosim, THRICE_COSIM_HILO_NEVER), THRICE_COSIM_OK);
  const Outcome b = run(blind, image, [](Machine& m, const Event& e) {
    if (e.op == Op::Mult) m.set_hi(m.hi() + 1);
  });
  EXPECT_EQ(b.status, THRICE_COSIM_MISMATCH);
  EXPECT_NE(blind.error().find("(mfhi "), std::string::npos) << blind.error();
}

// Port bytes that reach the bus up to a window of retirements before their
// store retires: the demo image runs to its end; a wrong early byte is
// named at its store, one that no store makes where the window runs out.
TEST(CosimRelax, PortBytesBeforeTheirRetirementAreCheckedExactly) {
  const auto image = test_image("demo");
  enum class Fault { None, WrongByte, WrongPort, NoStore, AtEnd };
  const struct Case {
    const char* name;
    Fault fault;
    unsigned ahead;     // retirements by which the bus runs ahead of the records
    std::string error;  // after the store's event_where, or the whole start with '*'
  } cases[] = {
      {"one ahead", Fault::None, 1, ""},
      {"three ahead", Fault::None, 3, ""},
      {"wrong byte", Fault::WrongByte, 3,
       ": bus: message port (00000ff0) byte: expected 0a, found 0b (on the bus "
       "before the store retired)"},
      {"wrong port", Fault::WrongPort, 2,
       ": bus: port of byte 0a: expected message port (00000ff0), found console "
       "port (0000ffff) (on the bus before the store retired)"},
      {"no store makes it", Fault::NoStore, 3,
       "*: bus: message port (00000ff0) byte 21 came early: on the bus after "
       "count "},
      // A byte inside its window when the run ends is in flight.
      {"in flight at the end", Fault::AtEnd, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model(image);
    ASSERT_EQ(thrice_cosim_set_bus_window(model.cosim, 4), THRICE_COSIM_OK);
    Core core(image);
    struct Made {
      Event event;
      thrice_cosim_retirement retirement;
      thrice_cosim_exception exception;
    };
    std::deque<Made> ahead;
    auto check = [&](const Made& m) {
      return m.event.kind == Event::Kind::Retired
                 ? thrice_cosim_check_retirement(model.cosim, &m.retirement, sizeof m.retirement, nullptr, 0)
                 : thrice_cosim_check_exception(model.cosim, &m.exception, sizeof m.exception, nullptr, 0);
    };
    thrice_cosim_status status = THRICE_COSIM_OK;
    std::optional<Event> faulted;
    std::uint64_t lines = 0, cycle = 0;
    bool injected = false;
    while (status == THRICE_COSIM_OK && lines < 3) {
      // The core's bus: stores as the core makes them, ahead of the records.
      while (ahead.size() < c.ahead + 1) {
        const Event e = core.machine.step();
        ahead.push_back(Made{e, core.record(e), core.exception(e)});
        if (e.kind != Event::Kind::Retired || !e.stored || e.store_address != 0xFF0) continue;
        std::uint32_t address = e.store_address, value = e.store_value;
        const bool target = !faulted && e.store_value == '\n';
        if (target && c.fault == Fault::WrongByte) value ^= 1;
        if (target && c.fault == Fault::WrongPort) address = 0xFFFF;
        if (target) faulted = e;
        if (status == THRICE_COSIM_OK) status = thrice_cosim_bus_store(model.cosim, address, 1, value);
        if (target && !injected && (c.fault == Fault::NoStore || c.fault == Fault::AtEnd)) {
          injected = true;
          if (status == THRICE_COSIM_OK) status = thrice_cosim_bus_store(model.cosim, 0xFF0, 1, '!');
        }
        if (e.store_value == '\n') ++lines;
      }
      if (status != THRICE_COSIM_OK) break;
      status = thrice_cosim_clock(model.cosim, ++cycle);
      if (status != THRICE_COSIM_OK) break;
      status = check(ahead.front());
      ahead.pop_front();
      if (c.fault == Fault::AtEnd && injected && lines >= 1) break;
    }
    // The rest of the records, then the end.
    while (status == THRICE_COSIM_OK && !ahead.empty()) {
      status = check(ahead.front());
      ahead.pop_front();
    }
    if (status == THRICE_COSIM_OK) status = thrice_cosim_finish(model.cosim);
    if (c.error.empty()) {
      EXPECT_EQ(status, THRICE_COSIM_OK) << model.error();
      continue;
    }
    ASSERT_EQ(status, THRICE_COSIM_MISMATCH);
    ASSERT_TRUE(faulted);
    if (c.error[0] == '*') {
      EXPECT_NE(model.error().find(c.error.substr(1)), std::string::npos) << model.error();
    } else {
      EXPECT_EQ(model.error(), test::event_where(*faulted) + c.error);
    }
  }
}

// A snapshot holds the HI/LO writers waiting and the bytes before their
// store: restored, the same reports are due again.
TEST(CosimRelax, SnapshotsKeepWhatWaits) {
  const auto image = test_image("alu");
  Model model(image);
  ASSERT_EQ(thrice_cosim_set_hilo(model.cosim, THRICE_COSIM_HILO_LATE), THRICE_COSIM_OK);
  Core core(image);
  // Up to and including the first writer of HI or LO.
  Event e;
  std::uint32_t hi = 0, lo = 0;
  do {
    e = core.machine.step();
    ASSERT_EQ(e.kind, Event::Kind::Retired);
    const thrice_cosim_retirement r = core.record(e);
    ASSERT_EQ(thrice_cosim_check_retirement(model.cosim, &r, sizeof r, nullptr, 0), THRICE_COSIM_OK) << model.error();
    hi = core.machine.hi();
    lo = core.machine.lo();
  } while (e.dest != Dest::Hi && e.dest != Dest::Lo && e.dest != Dest::HiLo);
  thrice_cosim_snapshot* snapshot = nullptr;
  ASSERT_EQ(thrice_cosim_snapshot_take(model.cosim, &snapshot), THRICE_COSIM_OK);
  EXPECT_EQ(thrice_cosim_hilo_known(model.cosim, hi, lo), THRICE_COSIM_OK) << model.error();
  EXPECT_EQ(thrice_cosim_snapshot_restore(model.cosim, snapshot), THRICE_COSIM_OK);
  EXPECT_EQ(thrice_cosim_hilo_known(model.cosim, hi, lo), THRICE_COSIM_OK) << model.error();
  EXPECT_EQ(thrice_cosim_hilo_known(model.cosim, hi, lo), THRICE_COSIM_MISMATCH);
  thrice_cosim_snapshot_free(snapshot);
}

TEST(CosimRelax, ReportsGiveTheTimeInTheUnitSet) {
  const auto image = test_image("alu");
  for (const auto& [exponent, text] :
       std::vector<std::pair<int, std::string>>{{-9, "at simulation time 78 ns, cycle 1"},
                                                {-12, "at simulation time 78 ps, cycle 1"},
                                                {-10, "at simulation time 78 x 100 ps, cycle 1"},
                                                {0, "at simulation time 78 s, cycle 1"}}) {
    Model model(image);
    ASSERT_EQ(thrice_cosim_set_time_unit(model.cosim, exponent), THRICE_COSIM_OK);
    ASSERT_EQ(thrice_cosim_clock(model.cosim, 78), THRICE_COSIM_OK);
    thrice_cosim_retirement wrong{};
    wrong.pc = 4;
    ASSERT_EQ(thrice_cosim_check_retirement(model.cosim, &wrong, sizeof wrong, nullptr, 0), THRICE_COSIM_MISMATCH);
    EXPECT_NE(std::string(thrice_cosim_report(model.cosim)).find(text), std::string::npos)
        << thrice_cosim_report(model.cosim);
  }
}

}  // namespace
}  // namespace thrice
