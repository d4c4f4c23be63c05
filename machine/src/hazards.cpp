// The hazards: the cases the MIPS-I architecture leaves open that a run can
// meet, checked before each instruction runs against the pipeline state the
// interpreter keeps (interpreter.h, track_retired).
#include <algorithm>
#include <optional>

#include "thrice/machine.h"

namespace thrice {

namespace {

constexpr bool writes_hi(Op op) {
  return op == Op::Mult || op == Op::Multu || op == Op::Div || op == Op::Divu || op == Op::Mthi;
}
constexpr bool writes_lo(Op op) {
  return op == Op::Mult || op == Op::Multu || op == Op::Div || op == Op::Divu || op == Op::Mtlo;
}

constexpr unsigned kHi = 0, kLo = 1;

}  // namespace

std::string_view hazard_name(HazardKind kind) {
  switch (kind) {
    case HazardKind::LoadDelay: return "load-delay";
    case HazardKind::HiLo: return "hi-lo";
    case HazardKind::BranchInDelaySlot: return "branch-in-delay-slot";
    case HazardKind::JalrLinkTarget: return "jalr-link-target";
    case HazardKind::LinkTestsRa: return "link-tests-ra";
  }
  return "?";
}

void Machine::set_hazard_sink(HazardSink* sink) {
  hazard_sink_ = sink;
  // Without the load delay, nothing was kept while detection was off.
  if (!config_.load_delay) state_.pipeline = Pipeline{};
}

bool Machine::load_delay_matters(std::uint32_t pc) {
  const auto word_at = [&](std::uint32_t at) -> std::optional<std::uint32_t> {
    if ((at & 3) != 0 || !Bus::is_ram(at, 4)) return std::nullopt;
    std::uint32_t word = 0;
    state_.bus.fetch(at, word);
    return word;
  };
  const std::optional<std::uint32_t> word = word_at(pc);
  if (!word) return false;
  const Instruction load(*word);
  if (facts(decode(*word)).kind != OpKind::Load || load.rt() == 0) return false;
  // Whether the instruction at `at` reads what the load loads; LWL and LWR
  // merging with it read the same either way.
  const auto reads_it = [&](std::uint32_t at) {
    const std::optional<std::uint32_t> next = word_at(at);
    if (!next) return true;
    const Instruction insn(*next);
    const Op op = decode(*next);
    const OperandReads read = operand_reads(op);
    const bool merges = op == Op::Lwl || op == Op::Lwr;
    return (read.rs && insn.rs() == load.rt()) || (read.rt && !merges && insn.rt() == load.rt());
  };
  if (reads_it(pc + 4)) return true;
  // A store into the word after it drops the load's block, as one into
  // any word beside a load does in a load-delay run.
  code_words_[(pc + 4) >> 2] |= kWordJudgesLoad;
  const std::optional<std::uint32_t> before = pc >= 4 ? word_at(pc - 4) : std::nullopt;
  if (!before) return true;
  const Op branch = decode(*before);
  if (facts(branch).target == Target::None) return false;
  // In a delay slot: the next instruction is the branch's target when it is
  // taken.
  const std::optional<std::uint32_t> target = fixed_target(branch, Instruction(*before), pc - 4);
  if (!target || reads_it(*target)) return true;
  // A store beside the load drops its block anyway; one into a target
  // further off is noted there, once, however often the load is translated.
  const std::uint32_t target_word = *target >> 2, load_word = pc >> 2;
  if (target_word + 1 < load_word || target_word > load_word + 1) {
    const auto [begin, end] = judged_by_target_.equal_range(target_word);
    if (std::none_of(begin, end, [&](const auto& entry) { return entry.second == load_word; })) {
      judged_by_target_.emplace(target_word, load_word);
    }
    code_words_[target_word] |= kWordJudgesLoad;
  }
  return false;
}

bool Machine::check_hazards(Instruction insn, Op op) {
  const Pipeline& p = state_.pipeline;
  bool go_on = true;
  auto report = [&](HazardKind kind, std::uint32_t earlier_pc, std::uint32_t earlier_word, unsigned reg) {
    const Hazard hazard{kind, state_.counters.instructions + 1, state_.pc, insn.word(), earlier_pc, earlier_word,
                        static_cast<std::uint8_t>(reg)};
    if (!hazard_sink_->hazard(hazard)) go_on = false;
  };
  // A read of the register the instruction before loads. LWL and LWR
  // after a load into their own rt merge with its value: no hazard there.
  if (p.load_reg != 0) {
    const OperandReads read = operand_reads(op);
    const bool merges = p.load_forwards && (op == Op::Lwl || op == Op::Lwr);
    if ((read.rs && insn.rs() == p.load_reg) || (read.rt && !merges && insn.rt() == p.load_reg)) {
      report(HazardKind::LoadDelay, p.load_pc, p.load_word, p.load_reg);
    }
  }
  if (writes_hi(op) && p.hilo_window[kHi] != 0) {
    report(HazardKind::HiLo, p.hilo_pc[kHi], p.hilo_word[kHi], kHi);
  } else if (writes_lo(op) && p.hilo_window[kLo] != 0) {
    report(HazardKind::HiLo, p.hilo_pc[kLo], p.hilo_word[kLo], kLo);
  }
  if (state_.delay_slot && facts(op).target != Target::None) {
    report(HazardKind::BranchInDelaySlot, p.last_pc, p.last_word, 0);
  }
  // A link into the register it jumps through (JALR) or tests (BLTZAL,
  // BGEZAL) would not do the same when run again after an exception in its
  // delay slot, so the architecture leaves it undefined.
  if (links(op) && operand_reads(op).rs) {
    const unsigned linked = destination(op, insn);
    if (linked != 0 && insn.rs() == linked) {
      const HazardKind kind =
          facts(op).target == Target::Register ? HazardKind::JalrLinkTarget : HazardKind::LinkTestsRa;
      report(kind, state_.pc, insn.word(), 0);
    }
  }
  return go_on;
}

}  // namespace thrice
