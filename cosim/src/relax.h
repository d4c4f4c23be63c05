// The kit's side of thrice/cosim_relax.h: waivers, HI/LO reported late,
// and the simulation time's unit. A handle holds one Relax; the checks in
// compare.cpp call it at a retirement before comparing and after a match.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thrice/cosim.h"
#include "thrice/machine.h"

namespace thrice::relax {

// "count 27 pc 00000030 insn 0c000130 (jal 4c0)", as the kit's reports
// name an event (report.cpp).
std::string event_where(const thrice_cosim_event& e);

// A retired instruction that wrote HI or LO, waiting for the core to say
// what they hold.
struct HiloWriter {
  thrice_cosim_event event;  // the model's, HI and LO after it included
  bool writes_hi = false, writes_lo = false;
  bool waive_hi = false, waive_lo = false;
  std::vector<std::size_t> waivers;  // which, for the summary
};

class Relax {
 public:
  // "" when the list is good, else what is wrong with it.
  std::string set_waivers(std::string_view list);
  std::string set_hilo(std::uint32_t mode);
  std::string set_time_unit(int exponent);
  std::string set_cop0_style(std::uint32_t style, std::uint32_t vector);

  // The model's next event: the machine's, but with the shared coprocessor
  // 0 style an exception enters at the core's vector and ERET returns.
  thrice::Event step(thrice::Machine& machine);
  // An exception record, between the model's step and the comparison:
  // with the shared style, the fields the two kinds do not share are the
  // model's.
  void before_exception(const thrice_cosim_event& e, thrice_cosim_exception& r) const;

  // A retirement, between the model's step and the comparison: adopts the
  // core's value of each waived field that differs (into the machine, the
  // model's event and its description), and leaves HI and LO out of the
  // comparison when they come later or never. The machine is as the
  // instruction left it, which for the classes of waivers leaves the
  // registers it read unchanged.
  void before_compare(thrice::Machine& machine, thrice::Event& model, thrice_cosim_event& e,
                      thrice_cosim_retirement& r);
  // The retirement matched: with late HI/LO, a writer of HI or LO waits.
  void matched(const thrice_cosim_event& e);
  // The core's HI and LO after the oldest waiting writer: "" when they
  // match (or differ only where waived, then adopted), else the mismatch.
  std::string hilo_known(thrice::Machine& machine, std::uint32_t hi, std::uint32_t lo);
  // A writer whose HI and LO never came, at the end of the run; "" if none.
  std::string finish() const;

  // " ns" after a time, or "" when no unit was given.
  std::string time_suffix() const;
  const std::string& summary() const { return summary_; }
  std::uint32_t hilo_mode() const { return hilo_; }
  // Forgets what the run has seen, keeping the settings (a reset).
  void restart();

 private:
  struct Waiver {
    std::string name;    // "div-by-zero:hilo"
    int situation = -1;  // a Situation, or -1 for `op`
    thrice::Op op = thrice::Op::Reserved;
    bool hi = false, lo = false, gpr = false;
    std::uint64_t times = 0;
    std::string first;  // where it was first applied, and the values
  };
  // Which waivers take this instruction, given the registers it read.
  bool applies(const Waiver& w, const thrice::Event& model, const thrice::Machine& machine) const;
  void note(Waiver& w, const std::string& where_and_values);
  void rebuild_summary();

  std::vector<Waiver> waivers_;
  bool shared_cop0_ = false;
  std::uint32_t vector_ = 0;
  // What the shared style adopts, named in the summary as waivers are.
  Waiver status_reads_;
  std::uint32_t hilo_ = THRICE_COSIM_HILO_AT_RETIREMENT;
  std::deque<HiloWriter> waiting_;
  HiloWriter current_;  // the retirement being checked
  std::optional<int> time_unit_;
  std::string summary_;
};

}  // namespace thrice::relax
