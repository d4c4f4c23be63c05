// The functions the page calls, each marked EMSCRIPTEN_KEEPALIVE: this file
// is the one list of them. Numbers cross as doubles (counts stay far below
// 2^53); everything structured comes back as one JSON text, valid until the
// next call.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "session.h"
#include "thrice/board.h"
#include "thrice/elf.h"

using namespace thrice;
using thrice::web::Session;

namespace {

// One session serves all the exports below. Its machine is created only when an image loads, so
// tw_load has to succeed before a function that reads or moves the machine is called.
Session session;
// Shared by the functions that return text. Each of them replaces the contents, which ends the
// life of the pointer handed out before; functions returning a number or nothing leave it alone.
std::string out;

void json_string(std::string& o, std::string_view s) {
  o += '"';
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters; as unsigned, 0xe2 is 226 and is copied as it is.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      o += buf;
    } else {
      o += c;
    }
  }
  o += '"';
}

void num(std::string& o, std::uint64_t v) { o += std::to_string(v); }

// Decides from the last character whether a comma is due: after '{' or '[' the key is the first,
// after anything else it follows a finished value. The text must not be empty, since back() needs
// a character; callers therefore write the opening brace first.
void key(std::string& o, const char* k) {
  if (o.back() != '{' && o.back() != '[') o += ',';
  json_string(o, k);
  o += ':';
}

// The key under which the state and the names carry each coprocessor 0
// register of the board.
const char* cop0_key(unsigned number) {
  switch (number) {
    case cop0::kBadVAddr: return "badvaddr";
    case cop0::kStatus: return "status";
    case cop0::kCause: return "cause";
    case cop0::kEpc: return "epc";
    case cop0::kPrid: return "prid";
    default: return "";
  }
}

void registers(std::string& o, const web::Registers& r) {
  o += "{";
  key(o, "gpr");
  o += '[';
  for (unsigned i = 0; i < 32; ++i) {
    if (i) o += ',';
    num(o, r.gpr[i]);
  }
  o += ']';
  key(o, "hi"), num(o, r.hi);
  key(o, "lo"), num(o, r.lo);
  key(o, "pc"), num(o, r.pc);
  key(o, "npc"), num(o, r.npc);
  key(o, cop0_key(cop0::kStatus)), num(o, r.status);
  key(o, cop0_key(cop0::kCause)), num(o, r.cause);
  key(o, cop0_key(cop0::kEpc)), num(o, r.epc);
  key(o, cop0_key(cop0::kBadVAddr)), num(o, r.badvaddr);
  key(o, "delay"), o += r.delay_slot ? "true" : "false";
  o += '}';
}

// The keys depend on the event: the exc fields, epc, cause and badvaddr exist only for an
// exception, op only for a retired instruction, and the store fields only when something was
// stored. A reader has to test kind, or the presence of the key, first.
void entry(std::string& o, const web::HistoryEntry& e) {
  o += '{';
  key(o, "event"), num(o, e.event);
  key(o, "count"), num(o, e.what.count);
  key(o, "kind"), json_string(o, e.what.kind == Event::Kind::Retired ? "retired" : "exception");
  key(o, "pc"), num(o, e.what.pc);
  key(o, "text"), json_string(o, e.text);
  if (e.what.kind == Event::Kind::Exception) {
    key(o, "exc"), json_string(o, exc_name(e.what.exc));
    key(o, "exc_code"), num(o, static_cast<unsigned>(e.what.exc));
    key(o, "exc_words"), json_string(o, web::exception_words(e.what.exc));
    key(o, "epc"), num(o, e.what.epc);
    key(o, "cause"), num(o, e.what.cause);
    key(o, "badvaddr"), num(o, e.what.badvaddr);
  } else {
    key(o, "op"), json_string(o, mnemonic(e.what.op));
  }
  if (e.what.stored) {
    key(o, "store_address"), num(o, e.what.store_address);
    key(o, "store_size"), num(o, e.what.store_size);
  }
  key(o, "before"), registers(o, e.before);
  key(o, "after"), registers(o, e.after);
  o += '}';
}

// Hands out the buffer itself, not a copy, so the caller must read the text before another text
// function runs.
const char* finish() { return out.c_str(); }

// The tool's spelling of an offset from a symbol: "+0x28".
std::string offset_text(std::uint32_t offset) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "+0x%x", offset);
  return buf;
}

}  // namespace

extern "C" {

// "" when the image loaded; otherwise the loader's message, "NAME: fault".
EMSCRIPTEN_KEEPALIVE const char* tw_load(const std::uint8_t* data, int length, const char* name) {
  out.clear();
  try {
    session.load(std::span(data, static_cast<std::size_t>(length)), name);
  } catch (const std::exception& e) {
    out = e.what();
  }
  return finish();
}

EMSCRIPTEN_KEEPALIVE void tw_reset(double status) { session.reset(static_cast<std::uint32_t>(status)); }
EMSCRIPTEN_KEEPALIVE void tw_step(double events) { session.step(static_cast<std::uint64_t>(events)); }
EMSCRIPTEN_KEEPALIVE double tw_call_return() {
  auto r = session.call_return();
  return r ? static_cast<double>(*r) : -1.0;
}
EMSCRIPTEN_KEEPALIVE void tw_temp_break(double address) {
  session.set_temporary_breakpoint(address < 0 ? std::nullopt
                                               : std::optional(static_cast<std::uint32_t>(address)));
}
// 0: budget used, 1: the line target reached, 2: a breakpoint, 3: nothing
// retires, 4: the count target reached.
EMSCRIPTEN_KEEPALIVE int tw_run(double budget, double line_target, double count_target) {
  return static_cast<int>(session.run_slice(static_cast<std::uint64_t>(budget), static_cast<std::uint64_t>(line_target),
                                            static_cast<std::uint64_t>(count_target)));
}
EMSCRIPTEN_KEEPALIVE void tw_settle() { session.settle(); }
EMSCRIPTEN_KEEPALIVE void tw_goto_event(double event) { session.goto_event(static_cast<std::uint64_t>(event)); }
EMSCRIPTEN_KEEPALIVE int tw_goto_count(double count) { return session.goto_count(static_cast<std::uint64_t>(count)) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void tw_back() { session.back(); }
// The instruction retired as number `count`, as a history entry, or null.
EMSCRIPTEN_KEEPALIVE const char* tw_peek(double count) {
  auto e = session.entry_at_count(static_cast<std::uint64_t>(count));
  out = "";
  if (e) {
    out = "{";
    out.pop_back();
    entry(out, *e);
  } else {
    out = "null";
  }
  return finish();
}
EMSCRIPTEN_KEEPALIVE void tw_irq() { session.raise_interrupt(); }
EMSCRIPTEN_KEEPALIVE int tw_fault(const char* kind) {
  auto code = exc_from_name(kind);
  if (!code) return 0;
  session.inject_fault(*code);
  return 1;
}
// Interrupt requests at counts and faults KIND@COUNT, as a link carries
// them: "5,9" and "Sys@12,Bp@40". 0 and nothing changed when a value is
// not one (the page checks them first and says which).
EMSCRIPTEN_KEEPALIVE int tw_schedule(const char* irqs, const char* faults) {
  std::vector<std::uint64_t> irq_at;
  std::vector<InjectedFault> injected;
  auto each = [](std::string_view list, auto f) {
    while (!list.empty()) {
      const auto comma = list.find(',');
      if (!f(list.substr(0, comma))) return false;
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return true;
  };
  auto number = [](std::string_view t, std::uint64_t& v) {
    if (t.empty() || t.size() > 15) return false;
    v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
  };
  const bool ok = each(irqs, [&](std::string_view t) {
    std::uint64_t k = 0;
    if (!number(t, k)) return false;
    irq_at.push_back(k);
    return true;
  }) && each(faults, [&](std::string_view t) {
    const auto at = t.find('@');
    std::uint64_t k = 0;
    if (at == std::string_view::npos || !number(t.substr(at + 1), k)) return false;
    const auto code = exc_from_name(t.substr(0, at));
    if (!code) return false;
    injected.push_back(InjectedFault{*code, k});
    return true;
  });
  if (!ok) return 0;
  session.add_to_schedule(irq_at, injected);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void tw_break(double address, int on) {
  if (on) {
    session.add_breakpoint(static_cast<std::uint32_t>(address));
  } else {
    session.remove_breakpoint(static_cast<std::uint32_t>(address));
  }
}
EMSCRIPTEN_KEEPALIVE double tw_retired() { return static_cast<double>(session.machine().counters().instructions); }
EMSCRIPTEN_KEEPALIVE double tw_lines() { return static_cast<double>(session.lines()); }
EMSCRIPTEN_KEEPALIVE double tw_events() { return static_cast<double>(session.events()); }

EMSCRIPTEN_KEEPALIVE const char* tw_state() {
  const Machine& m = session.machine();
  out = "{";
  key(out, "regs"), registers(out, web::registers_of(m));
  key(out, cop0_key(cop0::kPrid)), num(out, m.cop0(cop0::kPrid));
  key(out, "pending"), out += m.interrupt_pending() ? "true" : "false";
  const Counters& c = m.counters();
  key(out, "retired"), num(out, c.instructions);
  key(out, "events"), num(out, session.events());
  key(out, "exceptions"), num(out, c.exceptions_total());
  key(out, "interrupts"), num(out, c.interrupts());
  key(out, "lines"), num(out, session.lines());
  key(out, "per_line"), out += std::to_string(session.instructions_per_line());
  key(out, "message_bytes"), num(out, session.message().total);
  key(out, "console_bytes"), num(out, session.console().total);
  key(out, "reset_status"), num(out, session.reset_status());
  key(out, "history");
  out += '[';
  for (const auto& e : session.history()) {
    if (out.back() != '[') out += ',';
    entry(out, e);
  }
  out += ']';
  key(out, "status_change");
  if (session.last_status_change()) {
    entry(out, *session.last_status_change());
  } else {
    out += "null";
  }
  key(out, "irq_at");
  out += '[';
  for (auto k : session.irq_schedule()) {
    if (out.back() != '[') out += ',';
    num(out, k);
  }
  out += ']';
  key(out, "faults");
  out += '[';
  for (const auto& f : session.fault_schedule()) {
    if (out.back() != '[') out += ',';
    out += '{';
    key(out, "kind"), json_string(out, exc_name(f.kind));
    key(out, "at"), num(out, f.at);
    out += '}';
  }
  out += ']';
  key(out, "breakpoints");
  out += '[';
  for (auto a : session.breakpoints()) {
    if (out.back() != '[') out += ',';
    num(out, a);
  }
  out += "]}";
  return finish();
}

// `n` instructions from `start`: address, word (null where there is no
// RAM), disassembly, and the symbol that starts there.
EMSCRIPTEN_KEEPALIVE const char* tw_disasm(double start, int n) {
  const Machine& m = session.machine();
  const LoadedImage& image = session.image();
  out = "[";
  auto address = static_cast<std::uint32_t>(start) & ~3u;
  for (int i = 0; i < n; ++i, address += 4) {
    if (i) out += ',';
    out += '{';
    key(out, "addr"), num(out, address);
    std::array<std::uint8_t, 4> b{};
    if (m.read_memory(address, b)) {
      const std::uint32_t word = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
      key(out, "word"), num(out, word);
      const Disassembly d = disassemble(word, address);
      key(out, "mnemonic"), json_string(out, d.mnemonic);
      key(out, "operands"), json_string(out, d.operands);
      const Op op = decode(word);
      const std::optional<std::uint32_t> target = fixed_target(op, Instruction(word), address);
      if (target) {
        key(out, "target"), num(out, *target);
        if (const Symbol* s = image.symbol_at(*target)) {
          std::string t = s->name;
          if (*target != s->value) t += offset_text(*target - s->value);
          key(out, "target_label"), json_string(out, t);
        }
      }
    } else {
      key(out, "word"), out += "null";
    }
    if (const Symbol* s = image.symbol_at(address); s != nullptr && s->value == address) {
      key(out, "label"), json_string(out, s->name);
    }
    out += '}';
  }
  out += ']';
  return finish();
}

// Two hex digits per byte, "--" where there is no RAM (a port, nothing).
EMSCRIPTEN_KEEPALIVE const char* tw_memory(double start, int length) {
  const Machine& m = session.machine();
  out.clear();
  auto address = static_cast<std::uint32_t>(start);
  for (int i = 0; i < length; ++i) {
    std::array<std::uint8_t, 1> b{};
    if (m.read_memory(address + static_cast<std::uint32_t>(i), b)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02x", b[0]);
      out += buf;
    } else {
      out += "--";
    }
  }
  return finish();
}

// The newest bytes of each port: {"message":{"total":N,"bytes":[[byte,count],...]},...}.
EMSCRIPTEN_KEEPALIVE const char* tw_ports(int max_message, int max_console) {
  out = "{";
  auto log = [&](const char* name, const Session::PortLog& l, int most) {
    key(out, name);
    out += '{';
    key(out, "total"), num(out, l.total);
    key(out, "bytes");
    out += '[';
    const std::size_t n = std::min<std::size_t>(l.bytes.size(), static_cast<std::size_t>(most));
    for (std::size_t i = l.bytes.size() - n; i < l.bytes.size(); ++i) {
      if (out.back() != '[') out += ',';
      out += '[';
      num(out, l.bytes[i].byte());
      out += ',';
      num(out, l.bytes[i].count());
      out += ']';
    }
    out += "]}";
  };
  log("message", session.message(), max_message);
  log("console", session.console(), max_console);
  out += '}';
  return finish();
}

// The board's names and fields, so that the page restates none of them:
// the general registers, the exception mnemonics by code with their words,
// the coprocessor 0 registers with their names and fields, and the segment
// flags.
EMSCRIPTEN_KEEPALIVE const char* tw_names() {
  out = "{";
  key(out, "registers");
  out += '[';
  for (unsigned i = 0; i < 32; ++i) {
    if (i) out += ',';
    json_string(out, register_name(i));
  }
  out += ']';
  key(out, "exceptions");
  out += '[';
  for (ExcCode code : kExcCodes) {
    if (out.back() != '[') out += ',';
    out += '{';
    key(out, "code"), num(out, static_cast<unsigned>(code));
    key(out, "name"), json_string(out, exc_name(code));
    key(out, "words"), json_string(out, web::exception_words(code));
    out += '}';
  }
  out += ']';
  // The KU/IE stack from its top bit down to bit 0, as the page draws it.
  key(out, "status_stack");
  out += '[';
  for (const cop0::Field& f : web::kStatusStackTopDown) {
    if (out.back() != '[') out += ',';
    json_string(out, f.name);
  }
  out += ']';
  // The board's coprocessor 0 registers under the keys of the state's
  // registers: number, name and named fields.
  key(out, "cop0");
  out += '{';
  for (const cop0::Register& r : cop0::kRegisters) {
    if (out.back() != '{') out += ',';
    json_string(out, cop0_key(r.number));
    out += ":{";
    key(out, "number"), num(out, r.number);
    key(out, "name"), json_string(out, r.name());
    key(out, "fields");
    out += '[';
    for (const cop0::Field& f : r.fields) {
      if (out.back() != '[') out += ',';
      out += '{';
      key(out, "name"), json_string(out, f.name);
      key(out, "shift"), num(out, f.shift);
      key(out, "width"), num(out, f.width);
      out += '}';
    }
    out += "]}";
  }
  out += '}';
  key(out, "interrupt_line"), num(out, cop0::kInterruptLine);
  key(out, "segment_exec"), num(out, elf::kPfX);
  key(out, "segment_write"), num(out, elf::kPfW);
  out += '}';
  return finish();
}

EMSCRIPTEN_KEEPALIVE const char* tw_image() {
  const LoadedImage& image = session.image();
  out = "{";
  key(out, "name"), json_string(out, image.name);
  key(out, "entry"), num(out, image.entry);
  key(out, "segments");
  out += '[';
  for (const LoadSegment& s : image.segments) {
    if (out.back() != '[') out += ',';
    out += '{';
    key(out, "vaddr"), num(out, s.vaddr);
    key(out, "memsz"), num(out, s.memsz);
    key(out, "filesz"), num(out, s.bytes.size());
    key(out, "flags"), num(out, s.flags);
    out += '}';
  }
  out += ']';
  key(out, "symbols");
  out += '[';
  for (const Symbol& s : image.symbols) {
    if (s.name.empty() || s.section == 0 || s.type == elf::kSttSection || s.type == elf::kSttFile) continue;
    if (out.back() != '[') out += ',';
    out += '{';
    key(out, "name"), json_string(out, s.name);
    key(out, "value"), num(out, s.value);
    key(out, "size"), num(out, s.size);
    key(out, "type"), num(out, s.type);
    out += '}';
  }
  out += ']';
  key(out, "ram_end"), num(out, board::kRamEnd);
  key(out, "stack_top"), num(out, board::kStackTop);
  key(out, "msg_port"), num(out, board::kMsgPort);
  key(out, "console_port"), num(out, board::kConsolePort);
  key(out, "exception_vector"), num(out, board::kExceptionVector);
  out += '}';
  return finish();
}

}  // extern "C"
