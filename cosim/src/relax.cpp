// Waivers, late HI/LO and the time unit (see thrice/cosim_relax.h and
// relax.h).
#include "relax.h"

#include <cctype>

#include "thrice/hex.h"
#include "thrice/instruction.h"

namespace thrice::relax {

namespace {

// The situations a waiver can name besides a mnemonic: the cases whose
// result MIPS-I leaves open or that cores commonly give otherwise.
enum Situation { kByOp = -1, kDivByZero = 0, kDivOverflow = 1 };

std::string hex8(std::uint32_t value) {
  std::string text;
  append_hex(text, value, 8);
  return text;
}

std::optional<Op> op_named(std::string_view name) {
  for (std::size_t i = 0; i < kOpCount; ++i) {
    const Op op = static_cast<Op>(i);
    if (op != Op::Reserved && op != Op::CopUnusable && mnemonic(op) == name) return op;
  }
  return std::nullopt;
}

bool writes_hi(std::uint32_t dest) { return dest == THRICE_COSIM_DEST_HI || dest == THRICE_COSIM_DEST_HILO; }
bool writes_lo(std::uint32_t dest) { return dest == THRICE_COSIM_DEST_LO || dest == THRICE_COSIM_DEST_HILO; }

}  // namespace

std::string Relax::set_waivers(std::string_view list) {
  std::vector<Waiver> parsed;
  std::size_t at = 0;
  while (at < list.size()) {
    if (list[at] == ',' || std::isspace(static_cast<unsigned char>(list[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < list.size() && list[end] != ',' && !std::isspace(static_cast<unsigned char>(list[end]))) ++end;
    const std::string item(list.substr(at, end - at));
    at = end;
    const auto colon = item.find(':');
    if (colon == std::string::npos) return "waiver \"" + item + "\" is not CLASS:FIELD";
    const std::string cls = item.substr(0, colon), field = item.substr(colon + 1);
    Waiver w;
    w.name = item;
    if (cls == "div-by-zero") {
      w.situation = kDivByZero;
    } else if (cls == "div-overflow") {
      w.situation = kDivOverflow;
    } else if (const auto op = op_named(cls)) {
      w.situation = kByOp;
      w.op = *op;
    } else {
      return "waiver \"" + item + "\": no instruction class \"" + cls + "\" (a mnemonic, div-by-zero or div-overflow)";
    }
    if (field == "hi")
      w.hi = true;
    else if (field == "lo")
      w.lo = true;
    else if (field == "hilo")
      w.hi = w.lo = true;
    else if (field == "gpr")
      w.gpr = true;
    else
      return "waiver \"" + item + "\": no field \"" + field + "\" (hi, lo, hilo or gpr)";
    parsed.push_back(std::move(w));
  }
  waivers_ = std::move(parsed);
  rebuild_summary();
  return {};
}

std::string Relax::set_hilo(std::uint32_t mode) {
  if (mode > THRICE_COSIM_HILO_NEVER) return "HI/LO mode " + std::to_string(mode) + " is not 0, 1 or 2";
  hilo_ = mode;
  waiting_.clear();
  return {};
}

std::string Relax::set_time_unit(int exponent) {
  if (exponent < -15 || exponent > 2)
    return "time unit 10^" + std::to_string(exponent) + " s is not from 10^-15 to 10^2";
  time_unit_ = exponent;
  return {};
}

std::string Relax::set_cop0_style(std::uint32_t style, std::uint32_t vector) {
  if (style > THRICE_COSIM_COP0_SHARED) return "coprocessor 0 style " + std::to_string(style) + " is not 0 or 1";
  if ((vector & 3) != 0) return "exception vector " + hex8(vector) + " is not word-aligned";
  shared_cop0_ = style == THRICE_COSIM_COP0_SHARED;
  vector_ = vector;
  status_reads_.name = "mfc0-status:gpr (coprocessor 0 not the R3000's)";
  rebuild_summary();
  return {};
}

Event Relax::step(Machine& machine) {
  constexpr std::uint32_t kEret = 0x42000018;
  if (!shared_cop0_) return machine.step();
  std::uint8_t bytes[4];
  const std::uint32_t pc = machine.pc();
  if (!machine.in_delay_slot() && machine.read_memory(pc, bytes) &&
      (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3]) ==
          kEret) {
    // ERET retires as a no-op would (an interrupt may still pre-empt it),
    // then goes to EPC and pops the KU/IE stack as RFE does.
    static constexpr std::uint8_t kNop[4] = {0, 0, 0, 0};
    machine.write_memory(pc, kNop);
    Event e = machine.step();
    machine.write_memory(pc, bytes);
    if (e.kind == Event::Kind::Retired) {
      e.word = kEret;
      e.op = Op::Reserved;
      machine.set_cop0(cop0::kStatus, cop0::pop_stack(machine.cop0(cop0::kStatus)));
      machine.set_pc(machine.cop0(cop0::kEpc));
      return e;
    }
    if (e.kind == Event::Kind::Exception) machine.set_pc(vector_);
    return e;
  }
  const Event e = machine.step();
  if (e.kind == Event::Kind::Exception) machine.set_pc(vector_);
  return e;
}

void Relax::before_exception(const thrice_cosim_event& e, thrice_cosim_exception& r) const {
  if (!shared_cop0_ || e.kind != THRICE_COSIM_EXCEPTION) return;
  constexpr std::uint32_t kShared = cop0::kCauseBD | cop0::kCauseExcCode;
  r.cause = (r.cause & kShared) | (e.cause & ~kShared);
  r.status = e.status;
  const auto code = static_cast<ExcCode>(e.exc_code);
  if (code != ExcCode::AdEL && code != ExcCode::AdES) r.badvaddr = e.badvaddr;
}

std::string Relax::time_suffix() const {
  if (!time_unit_) return {};
  static const char* const kPrefixes[] = {"f", "p", "n", "u", "m", ""};
  const int e = *time_unit_;
  const int scale = ((e % 3) + 3) % 3;  // 10, 100 or 1 of the prefix below
  const int prefix = (e - scale) / 3 + 5;
  const char* factor = scale == 0 ? "" : scale == 1 ? " x 10" : " x 100";
  return std::string(factor) + " " + kPrefixes[prefix] + "s";
}

void Relax::restart() {
  waiting_.clear();
  for (Waiver& w : waivers_) {
    w.times = 0;
    w.first.clear();
  }
  status_reads_.times = 0;
  status_reads_.first.clear();
  rebuild_summary();
}

bool Relax::applies(const Waiver& w, const Event& model, const Machine& machine) const {
  const Instruction insn(model.word);
  switch (w.situation) {
    case kDivByZero: return (model.op == Op::Div || model.op == Op::Divu) && machine.reg(insn.rt()) == 0;
    case kDivOverflow:
      return model.op == Op::Div && machine.reg(insn.rs()) == 0x80000000u && machine.reg(insn.rt()) == 0xFFFFFFFFu;
    default: return model.op == w.op;
  }
}

void Relax::note(Waiver& w, const std::string& where_and_values) {
  if (w.times++ == 0) w.first = where_and_values;
  rebuild_summary();
}

void Relax::rebuild_summary() {
  summary_.clear();
  std::vector<const Waiver*> all;
  for (const Waiver& w : waivers_) all.push_back(&w);
  all.push_back(&status_reads_);
  for (const Waiver* wp : all) {
    const Waiver& w = *wp;
    if (w.times == 0) continue;
    summary_ += "waived " + w.name + " at " + std::to_string(w.times) +
                (w.times == 1 ? " retirement" : " retirements") + ", first at " + w.first + "\n";
  }
}

void Relax::before_compare(Machine& machine, Event& model, thrice_cosim_event& e, thrice_cosim_retirement& r) {
  current_ = HiloWriter{};
  if (e.kind != THRICE_COSIM_RETIRED || r.pc != e.pc || r.word != e.word) return;
  const bool late = hilo_ != THRICE_COSIM_HILO_AT_RETIREMENT;
  if (late) {
    // Compared when the core reports them, or never.
    r.hi = e.hi;
    r.lo = e.lo;
  }
  if (hilo_ == THRICE_COSIM_HILO_LATE) {
    current_.event = e;
    current_.writes_hi = writes_hi(e.dest);
    current_.writes_lo = writes_lo(e.dest);
  }
  if (shared_cop0_) {
    // Status is not compared; the cop0 write is, but for Status, and an
    // MTC0 to EPC (read-only on the R3000) writes the model's too.
    r.status = e.status;
    if (r.cop0_written != 0 && r.cop0_index == cop0::kEpc) machine.set_cop0(cop0::kEpc, r.cop0_value);
    const bool model_cop0 = e.dest == THRICE_COSIM_DEST_COP0;
    if ((r.cop0_written != 0 && (r.cop0_index == cop0::kStatus || r.cop0_index == cop0::kEpc)) ||
        (model_cop0 && (e.dest_index == cop0::kStatus || e.dest_index == cop0::kEpc)) || e.word == 0x42000018u) {
      r.cop0_written = model_cop0 ? 1 : 0;
      r.cop0_index = model_cop0 ? e.dest_index : 0;
      r.cop0_value = model_cop0 ? e.dest_value : 0;
    }
    if (model.op == Op::Mfc0 && Instruction(model.word).rd() == cop0::kStatus && e.dest == THRICE_COSIM_DEST_GPR &&
        r.gpr_index == e.dest_index && e.dest_index != 0 && r.gpr_value != e.dest_value) {
      const std::string values =
          std::string(register_name(e.dest_index)) + ": model " + hex8(e.dest_value) + ", core " + hex8(r.gpr_value);
      machine.set_reg(e.dest_index, r.gpr_value);
      e.dest_value = r.gpr_value;
      model.dest_value = r.gpr_value;
      note(status_reads_, event_where(e) + ": " + values);
    }
  }
  for (std::size_t i = 0; i < waivers_.size(); ++i) {
    Waiver& w = waivers_[i];
    if (!applies(w, model, machine)) continue;
    if (late) {
      if (w.hi || w.lo) {
        current_.waive_hi |= w.hi;
        current_.waive_lo |= w.lo;
        current_.waivers.push_back(i);
      }
    }
    std::string values;
    auto add = [&](const char* field, std::uint32_t model_value, std::uint32_t core_value) {
      values += std::string(values.empty() ? "" : "; ") + field + ": model " + hex8(model_value) + ", core " +
                hex8(core_value);
    };
    if (!late && w.hi && r.hi != e.hi) {
      add("hi", e.hi, r.hi);
      machine.set_hi(r.hi);
      e.hi = r.hi;
    }
    if (!late && w.lo && r.lo != e.lo) {
      add("lo", e.lo, r.lo);
      machine.set_lo(r.lo);
      e.lo = r.lo;
    }
    if (w.gpr && e.dest == THRICE_COSIM_DEST_GPR && r.gpr_index == e.dest_index && e.dest_index != 0 &&
        r.gpr_value != e.dest_value) {
      add(std::string(register_name(e.dest_index)).c_str(), e.dest_value, r.gpr_value);
      machine.set_reg(e.dest_index, r.gpr_value);
      e.dest_value = r.gpr_value;
      model.dest_value = r.gpr_value;
    }
    if (!values.empty()) note(w, event_where(e) + ": " + values);
  }
}

void Relax::matched(const thrice_cosim_event& e) {
  (void)e;
  if (hilo_ == THRICE_COSIM_HILO_LATE && (current_.writes_hi || current_.writes_lo)) waiting_.push_back(current_);
  current_ = HiloWriter{};
}

std::string Relax::hilo_known(Machine& machine, std::uint32_t hi, std::uint32_t lo) {
  if (hilo_ != THRICE_COSIM_HILO_LATE) return "HI/LO reported late, but the HI/LO mode is not THRICE_COSIM_HILO_LATE";
  if (waiting_.empty()) {
    return "hilo known: hi " + hex8(hi) + " lo " + hex8(lo) +
           " reported, but no retired instruction that writes HI or LO waits for them";
  }
  HiloWriter w = waiting_.front();
  waiting_.pop_front();
  thrice_cosim_event& e = w.event;
  std::string values;
  auto adopt = [&](bool is_hi, std::uint32_t core_value) {
    std::uint32_t& model_value = is_hi ? e.hi : e.lo;
    values += std::string(values.empty() ? "" : "; ") + (is_hi ? "hi" : "lo") + ": model " + hex8(model_value) +
              ", core " + hex8(core_value);
    // Into the model, and into the writers after it that left it alone,
    // unless a later writer has replaced it.
    bool replaced = false;
    for (HiloWriter& later : waiting_) {
      if (is_hi ? later.writes_hi : later.writes_lo) {
        replaced = true;
        break;
      }
      (is_hi ? later.event.hi : later.event.lo) = core_value;
    }
    if (!replaced) is_hi ? machine.set_hi(core_value) : machine.set_lo(core_value);
    model_value = core_value;
  };
  if (w.waive_hi && hi != e.hi) adopt(true, hi);
  if (w.waive_lo && lo != e.lo) adopt(false, lo);
  if (!values.empty()) {
    for (const std::size_t i : w.waivers) note(waivers_[i], event_where(e) + ": " + values);
  }
  if (hi != e.hi) return event_where(e) + ": hi (reported late): expected " + hex8(e.hi) + ", found " + hex8(hi);
  if (lo != e.lo) return event_where(e) + ": lo (reported late): expected " + hex8(e.lo) + ", found " + hex8(lo);
  return {};
}

std::string Relax::finish() const {
  if (waiting_.empty()) return {};
  return event_where(waiting_.front().event) + ": hi/lo never reported: " + std::to_string(waiting_.size()) +
         (waiting_.size() == 1 ? " writer of HI or LO waits" : " writers of HI or LO wait") + " at the end of the run";
}

}  // namespace thrice::relax
