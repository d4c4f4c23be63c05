// `--load-delay` and `--hazards MODE` on every command that runs the board,
// and the hazard report: one line per hazard met (each place once in report
// mode), a closing count, or a stop at the first.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "thrice/loader.h"
#include "thrice/machine.h"
#include "thrice/trace.h"

namespace CLI {
class App;
}

namespace thrice {

struct RunOptions;

enum class HazardMode : std::uint8_t { Off, Report, Error };

// "report", "error"; anything else (the empty text of an option not given
// included) is Off.
HazardMode hazard_mode(const std::string& name);

// Adds --load-delay and --hazards to a command that runs the board; `when`
// starts their help on commands where they apply only in one mode ("with
// --board: ").
void add_board_behaviour_options(CLI::App& cmd, RunOptions& options, const std::string& when = "");

// The help text's paragraph on them.
extern const char* const kBoardBehaviourFooter;

class HazardReporter final : public HazardSink {
 public:
  // `print` writes one line to the user (without "thrice: " and the LF).
  HazardReporter(HazardMode mode, const LoadedImage& image, std::function<void(const std::string&)> print);
  bool hazard(const Hazard& hazard) override;

  // Report mode's closing line: "hazards: none" or "hazards: 12 met, at 3
  // places"; empty in the other modes.
  std::string summary() const;
  std::uint64_t count() const { return count_; }

 private:
  HazardMode mode_;
  TraceContext context_;
  std::function<void(const std::string&)> print_;
  std::uint64_t count_ = 0;
  std::set<std::pair<std::uint32_t, HazardKind>> places_;
};

}  // namespace thrice
