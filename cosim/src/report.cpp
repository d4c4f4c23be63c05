// The words of the kit's messages and reports.
#include "report.h"

#include <cstdio>
#include <optional>

#include "thrice/hex.h"
#include "thrice/instruction.h"
#include "thrice/trace.h"

using thrice::Event;

namespace thrice::kit {

std::string hex8(std::uint32_t value) {
  std::string text;
  thrice::append_hex(text, value, 8);
  return text;
}

std::string not_compared(std::uint32_t drives) {
  std::string text;
  auto add = [&](std::string_view what) { text.append(text.empty() ? "" : ", ").append(what); };
  if ((drives & THRICE_COSIM_DRIVES_COP0) == 0) {
    add(std::string(cop0::register_name(cop0::kStatus)) + " and coprocessor 0 writes");
  }
  if ((drives & THRICE_COSIM_DRIVES_GPR_WRITE) == 0) add("writes to $0");
  if ((drives & THRICE_COSIM_DRIVES_BUS) == 0) add("port stores on the bus");
  if ((drives & THRICE_COSIM_DRIVES_NEXT_PC) == 0) add("the next pc");
  if ((drives & THRICE_COSIM_DRIVES_VICTIM_WRITES) == 0) add("what a trapping instruction writes");
  if ((drives & THRICE_COSIM_DRIVES_OPERANDS) == 0) add("the operands as read");
  if ((drives & THRICE_COSIM_DRIVES_LOAD) == 0) add("what a load reads");
  return text;
}

namespace {

// "c0_sr.IEp: expected 1, found 0": every named field in which two values
// of a coprocessor 0 register differ, and bits outside the named fields by
// number.
std::string field_differences(std::uint32_t index, std::uint32_t expected, std::uint32_t found) {
  std::string text;
  std::uint32_t covered = 0;
  auto add = [&](std::string_view name, std::uint32_t want, std::uint32_t got, unsigned width) {
    if (!text.empty()) text += "; ";
    auto value = [&](std::uint32_t v) {
      if (width == 1) return std::to_string(v);
      std::string digits;
      thrice::append_hex(digits, v, thrice::hex_digit_count(v, 2));
      return digits;
    };
    text += cop0::field_label(index, name) + ": expected " + value(want) + ", found " + value(got);
  };
  for (const cop0::Field& f : cop0::fields(index)) {
    covered |= f.mask();
    if (((expected ^ found) & f.mask()) != 0) add(f.name, f.get(expected), f.get(found), f.width);
  }
  for (unsigned bit = 0; bit < 32; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if ((covered & mask) == 0 && ((expected ^ found) & mask) != 0) {
      add("bit" + std::to_string(bit), (expected >> bit) & 1, (found >> bit) & 1, 1);
    }
  }
  return text;
}

}  // namespace

std::string cop0_differences(std::uint32_t index, std::uint32_t expected, std::uint32_t found) {
  if (!cop0::fields(index).empty()) return field_differences(index, expected, found);
  return std::string(cop0::register_name(index)) + ": expected " + hex8(expected) + ", found " + hex8(found);
}

std::string exc_text(std::uint32_t code) {
  const auto name = thrice::exc_name(static_cast<thrice::ExcCode>(code));
  return name.empty() ? std::to_string(code) : std::string(name);
}

namespace {

// A fetch that failed leaves no instruction word to show.
bool fetch_failed(const thrice_cosim_event& e) {
  const auto code = static_cast<thrice::ExcCode>(e.exc_code);
  return code == thrice::ExcCode::IBE || (code == thrice::ExcCode::AdEL && e.badvaddr == e.pc);
}

}  // namespace

std::string where(const thrice_cosim_event& e) {
  std::string text = "count " + std::to_string(e.count) + " pc " + hex8(e.pc);
  const std::string insn = "insn " + hex8(e.word) + " (" + thrice::disassemble(e.word, e.pc).text() + ")";
  if (e.kind == THRICE_COSIM_EXCEPTION) {
    return text + " exception " + exc_text(e.exc_code) + (fetch_failed(e) ? " (not fetched)" : " at " + insn);
  }
  return text + " " + insn;
}

std::string differs(const thrice_cosim_event& e, const std::string& field, const std::string& expected,
                    const std::string& found) {
  return where(e) + ": " + field + ": expected " + expected + ", found " + found;
}

std::string gpr_text(std::uint32_t index) {
  return index == 0 ? std::string("none") : std::string(thrice::register_name(index));
}

namespace {

// A conditional branch's target, for naming which way it went.
std::optional<std::uint32_t> branch_target(const thrice_cosim_event& e) {
  switch (thrice::decode(e.word)) {
    case thrice::Op::Beq:
    case thrice::Op::Bne:
    case thrice::Op::Blez:
    case thrice::Op::Bgtz:
    case thrice::Op::Bltz:
    case thrice::Op::Bgez:
    case thrice::Op::Bltzal:
    case thrice::Op::Bgezal:
      return thrice::Instruction(e.word).branch_target(e.pc);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string next_pc_difference(const thrice_cosim_event& e, std::uint32_t found) {
  const std::optional<std::uint32_t> target = branch_target(e);
  const std::uint32_t fall_through = e.pc + 8;
  if (target && *target != fall_through && (found == *target || found == fall_through) &&
      (e.next_pc == *target || e.next_pc == fall_through)) {
    auto way = [&](std::uint32_t next) {
      return std::string(next == *target ? "taken" : "not taken") + " (next pc " + hex8(next) + ")";
    };
    return differs(e, "branch", way(e.next_pc), way(found));
  }
  return differs(e, "next pc", hex8(e.next_pc), hex8(found));
}

std::string full_report(const thrice_cosim& c, const std::string& headline, bool held) {
  std::string text = headline + "\n";
  if (c.clocked) {
    text += "  at simulation time " + std::to_string(c.time) + c.relax.time_suffix() + ", cycle " +
            std::to_string(c.cycle) + "\n";
  }
  // The waivers applied so far, one indented line each.
  const std::string& waived = c.relax.summary();
  for (std::size_t at = 0; at < waived.size();) {
    const std::size_t end = waived.find('\n', at);
    text += "  " + waived.substr(at, end - at + 1);
    at = end + 1;
  }
  std::string regs;
  auto reg = [&](const std::string& name, std::uint32_t model, std::uint32_t core) {
    if (model != core) regs += "  " + name + ": model " + hex8(model) + ", core " + hex8(core) + "\n";
  };
  for (std::uint32_t i = 1; i < kGprs; ++i) reg(std::string(thrice::register_name(i)), c.machine.reg(i), c.core_gpr[i]);
  reg("hi", c.machine.hi(), c.core_hi);
  reg("lo", c.machine.lo(), c.core_lo);
  if (c.drives(THRICE_COSIM_DRIVES_COP0)) reg(std::string(cop0::register_name(cop0::kStatus)), c.machine.cop0(cop0::kStatus), c.core_status);
  text += regs.empty() ? "  registers: the core's records agree with the model\n"
                       : "  registers that differ, model and core, after this event:\n" + regs;
  const std::string skipped = not_compared(c.options.drives);
  if (!skipped.empty()) text += "  not compared (the core does not drive them): " + skipped + "\n";
  if (c.history_size == 0) {
    text += "  no matching event before this one\n";
  } else {
    text += "  last " + std::to_string(c.history_size) + " matching events:\n";
    const std::size_t first = (c.history_next + kHistory - c.history_size) % kHistory;
    for (std::size_t i = 0; i < c.history_size; ++i) {
      text += "  " + thrice::format_trace_line(c.history[(first + i) % kHistory]) + "\n";
    }
  }
  text += held ? "  the model waits at this event\n" : "  the model has stepped past this event\n";
  return text;
}

thrice_cosim_status mismatch(thrice_cosim* cosim, std::string text, bool held) {
  cosim->report = full_report(*cosim, text, held);
  cosim->error = std::move(text);
  return THRICE_COSIM_MISMATCH;
}

thrice_cosim_status watchdog(thrice_cosim* cosim, std::string text) {
  cosim->report = full_report(*cosim, text, false);
  cosim->error = std::move(text);
  return THRICE_COSIM_WATCHDOG;
}

std::string hazard_text(const thrice_cosim& c, const thrice::Hazard& hazard) {
  thrice::TraceContext context;
  context.label = [&c](std::uint32_t address) -> std::string {
    const thrice::Symbol* symbol = c.image.symbol_at(address);
    if (symbol == nullptr) return {};
    if (symbol->value == address) return symbol->name;
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", address - symbol->value);
    return symbol->name + offset;
  };
  return "hazard: " + thrice::format_hazard_line(hazard, context);
}

thrice_cosim_event brief(const Event& e) {
  thrice_cosim_event out{};
  out.kind = e.kind == Event::Kind::Retired ? THRICE_COSIM_RETIRED : THRICE_COSIM_EXCEPTION;
  out.count = e.count;
  out.pc = e.pc;
  out.word = e.word;
  out.exc_code = static_cast<std::uint32_t>(e.exc);
  out.badvaddr = e.badvaddr;
  return out;
}

std::string port_text(std::uint32_t port) {
  return port == THRICE_COSIM_PORT_MESSAGE ? "message port (" + hex8(kMsgPort) + ")"
                                           : "console port (" + hex8(kConsolePort) + ")";
}

std::string byte_text(std::uint8_t byte) {
  std::string text;
  thrice::append_hex(text, byte, 2);
  return text;
}

std::string store_where(const BusByte& b) {
  thrice_cosim_event e{};
  e.kind = THRICE_COSIM_RETIRED;
  e.count = b.count;
  e.pc = b.pc;
  e.word = b.word;
  return where(e);
}

std::string early_unmatched(const thrice_cosim& c, const std::string& by) {
  const BusByte& x = c.early.front();
  return where(brief(c.last_event)) + ": bus: " + port_text(x.port) + " byte " + byte_text(x.byte) +
         " came early: on the bus after count " + std::to_string(x.count) +
         (c.clocked ? " (cycle " + std::to_string(x.cycle) + ")" : "") + ", and the board has stored no such byte " +
         by;
}

}  // namespace thrice::kit

std::string thrice::relax::event_where(const thrice_cosim_event& e) { return thrice::kit::where(e); }
