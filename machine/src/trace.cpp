#include "thrice/trace.h"

#include <algorithm>
#include <cstdio>

namespace thrice {

namespace {

std::string effects(const Event& e) {
  char text[96];
  std::string out;
  switch (e.dest) {
    case Dest::None: break;
    case Dest::Gpr:
      std::snprintf(text, sizeof text, "%s=%08x", std::string(register_name(e.dest_index)).c_str(), e.dest_value);
      out = text;
      break;
    case Dest::Hi: std::snprintf(text, sizeof text, "hi=%08x", e.dest_value); out = text; break;
    case Dest::Lo: std::snprintf(text, sizeof text, "lo=%08x", e.dest_value); out = text; break;
    case Dest::HiLo:
      std::snprintf(text, sizeof text, "hi=%08x lo=%08x", e.dest_value, e.dest_value2);
      out = text;
      break;
    case Dest::Cop0:
      std::snprintf(text, sizeof text, "%s=%08x", std::string(cop0::register_name(e.dest_index)).c_str(), e.dest_value);
      out = text;
      break;
  }
  // The address a load read, after the register it wrote (or alone, for a
  // load into $0): "v0=0000004d from [000007a0]".
  if (e.loaded) {
    std::snprintf(text, sizeof text, "from [%08x]", e.load_address);
    if (!out.empty()) out += ' ';
    out += text;
  }
  if (e.stored) {
    std::snprintf(text, sizeof text, "[%08x]=%0*x", e.store_address, 2 * e.store_size, e.store_value);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace

std::string format_trace_line(const Event& e) { return format_trace_line(e, TraceContext{}); }

std::string format_trace_line(const Event& e, const TraceContext& context) {
  char head[64];
  if (e.kind == Event::Kind::Exception) {
    char text[192];
    std::snprintf(text, sizeof text, "%10llu %08x --------  exception %s epc=%08x cause=%08x badvaddr=%08x",
                  static_cast<unsigned long long>(e.count), e.pc, exc_label(e.exc).c_str(), e.epc,
                  e.cause, e.badvaddr);
    std::string line = text;
    if (context.status) {
      std::snprintf(text, sizeof text, " status=%08x", *context.status);
      line += text;
    }
    return line;
  }
  std::snprintf(head, sizeof head, "%10llu %08x %08x  ", static_cast<unsigned long long>(e.count), e.pc, e.word);
  std::string line = head;
  std::string fx = effects(e);
  if (e.op == Op::Rfe && context.status) {
    char text[32];
    std::snprintf(text, sizeof text, "%s=%08x", std::string(cop0::register_name(cop0::kStatus)).c_str(), *context.status);
    fx = text;
  }
  std::string text = disassemble(e.word, e.pc).text();
  if (context.label) {
    if (const auto target = fixed_target(e.op, Instruction(e.word), e.pc)) {
      if (const std::string label = context.label(*target); !label.empty()) text += " <" + label + ">";
    }
  }
  if (!fx.empty()) {
    text.resize(std::max<std::size_t>(text.size() + 1, 30), ' ');
    text += fx;
  }
  return line + text;
}

std::string format_hazard_line(const Hazard& h, const TraceContext& context) {
  const auto place = [&](std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", address);
    std::string out = text;
    if (context.label) {
      if (const std::string label = context.label(address); !label.empty()) out += " <" + label + ">";
    }
    return out;
  };
  const std::string earlier = disassemble(h.earlier_word, h.earlier_pc).text() + " at " + place(h.earlier_pc);
  std::string why;
  switch (h.kind) {
    case HazardKind::LoadDelay:
      why = "reads " + std::string(register_name(h.reg)) + " in the load delay slot of " + earlier;
      break;
    case HazardKind::HiLo:
      why = std::string(h.reg == 0 ? "writes HI" : "writes LO") + " within two instructions after " + earlier;
      break;
    case HazardKind::BranchInDelaySlot: why = "a branch or jump in the delay slot of " + earlier; break;
    case HazardKind::JalrLinkTarget: why = "links into rs, the register it jumps through"; break;
    case HazardKind::LinkTestsRa: why = "tests ra, the register it links"; break;
  }
  return "count " + std::to_string(h.count) + " pc " + place(h.pc) + " " + disassemble(h.word, h.pc).text() + ": " +
         std::string(hazard_name(h.kind)) + " (" + why + ")";
}

}  // namespace thrice

