#include "hazards.h"

#include <CLI/CLI.hpp>

#include "option_checks.h"
#include "run.h"
#include "trace.h"

namespace thrice {

HazardMode hazard_mode(const std::string& name) {
  if (name == "report") return HazardMode::Report;
  if (name == "error") return HazardMode::Error;
  return HazardMode::Off;
}

const char* const kBoardBehaviourFooter =
    "--load-delay gives the R3000's load delay: the instruction right after a load (LB LBU LH LHU LW LWL LWR) "
    "or MFC0 that reads the loaded register sees its old value (an LWL/LWR pair into one register still "
    "merges; an exception entry ends the delay). --hazards report prints each place where the run meets a case "
    "the MIPS-I architecture leaves open (load-delay, hi-lo, branch-in-delay-slot, jalr-link-target, "
    "link-tests-ra), once per place, and a closing count; --hazards error stops at the first with exit status "
    "1. --hazards runs on the interpreter; with --load-delay the translator leaves to it only the loads whose next "
    "instruction may read what they load.";

void add_board_behaviour_options(CLI::App& cmd, RunOptions& options, const std::string& when) {
  cmd.add_flag("--load-delay", options.load_delay,
               when + "give loads and MFC0 the R3000's load delay: the next instruction reads the old value");
  one_of(cmd.add_option("--hazards", options.hazards,
                        when + "report each architecturally open case the run meets (report), or stop at the "
                               "first with exit status 1 (error)")
             ->type_name("MODE"),
         {"report", "error"});
}

HazardReporter::HazardReporter(HazardMode mode, const LoadedImage& image,
                               std::function<void(const std::string&)> print)
    : mode_(mode), print_(std::move(print)) {
  // Labels as the trace prints them. The image outlives the run.
  context_.label = symbol_labels(image);
}

bool HazardReporter::hazard(const Hazard& hazard) {
  ++count_;
  // A loop meets the same hazard each time round: each place is told once.
  if (places_.emplace(hazard.pc, hazard.kind).second || mode_ == HazardMode::Error) {
    print_("hazard: " + format_hazard_line(hazard, context_));
  }
  return mode_ != HazardMode::Error;
}

std::string HazardReporter::summary() const {
  if (mode_ != HazardMode::Report) return {};
  if (count_ == 0) return "hazards: none";
  return "hazards: " + std::to_string(count_) + " met, at " + std::to_string(places_.size()) +
         (places_.size() == 1 ? " place" : " places");
}

}  // namespace thrice
