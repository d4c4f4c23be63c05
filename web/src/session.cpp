#include "session.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace thrice::web {

namespace {

// Each port keeps its newest bytes up to this many; older ones are dropped
// in halves.
constexpr std::size_t kPortKeep = std::size_t{1} << 18;
// At most this many snapshots; beyond it every other one goes and the
// interval doubles.
constexpr std::size_t kMaxSaved = 384;
// Beside those, snapshots every kNearInterval events around where the
// learner is, the last kMaxNear intervals run or replayed through, so that a
// step back at any count is a restore and a replay of at most kNearInterval
// events plus the history, however sparse the others have grown.
constexpr std::uint64_t kNearInterval = std::uint64_t{1} << 16;
constexpr std::size_t kMaxNear = 48;

}  // namespace

// Copies the values out, so a set taken before a step stays as it was while the machine moves on.
Registers registers_of(const Machine& m) {
  Registers r;
  for (unsigned i = 0; i < 32; ++i) r.gpr[i] = m.reg(i);
  r.hi = m.hi();
  r.lo = m.lo();
  r.pc = m.pc();
  r.npc = m.npc();
  r.status = m.cop0(cop0::kStatus);
  r.cause = m.cop0(cop0::kCause);
  r.epc = m.cop0(cop0::kEpc);
  r.badvaddr = m.cop0(cop0::kBadVAddr);
  r.delay_slot = m.in_delay_slot();
  return r;
}

bool Session::Sink::port_byte(Port port, std::uint8_t byte) {
  // Called while the storing instruction has not yet been counted.
  const std::uint64_t count = session_.machine_->counters().instructions + 1;
  PortLog& log = port == Port::Message ? session_.message_ : session_.console_;
  if (log.bytes.size() >= kPortKeep) log.bytes.erase(log.bytes.begin(), log.bytes.begin() + kPortKeep / 2);
  log.bytes.emplace_back(count, port, byte);
  ++log.total;
  if (port == Port::Message && byte == '\n') {
    if (++session_.lines_ == 1) session_.first_line_at_ = count;
    if (session_.line_target_ != 0 && session_.lines_ >= session_.line_target_) return false;
  }
  return true;
}

bool Session::Sink::port_bytes(std::span<const PortByte> bytes) {
  for (const PortByte& b : bytes) {
    PortLog& log = b.port() == Port::Message ? session_.message_ : session_.console_;
    if (log.bytes.size() >= kPortKeep) log.bytes.erase(log.bytes.begin(), log.bytes.begin() + kPortKeep / 2);
    log.bytes.push_back(b);
    ++log.total;
    if (b.port() == Port::Message && b.byte() == '\n' && ++session_.lines_ == 1) session_.first_line_at_ = b.count();
  }
  return true;
}

void Session::load(std::span<const std::uint8_t> file, const std::string& name) {
  LoadedImage image = load_image(file, name);  // throws before anything changes
  // Labels read better as the source spells them: thrice::banner.
  for (Symbol& sym : image.symbols) {
    if (!sym.name.starts_with("_Z")) continue;
    int status = 0;
    // The demangler allocates the result with malloc, hence the free below, which also accepts
    // null. A name it can't demangle keeps its spelling.
    char* plain = abi::__cxa_demangle(sym.name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && plain != nullptr) sym.name = plain;
    std::free(plain);
  }
  // The old image is replaced only now that loading has succeeded. Breakpoints go with it, because
  // their addresses referred to the old program.
  image_ = std::move(image);
  breakpoints_.clear();
  temporary_.reset();
  reset(0);
}

// The schedule has to be emptied before rebuild, which copies it into the new machine. Breakpoints
// are kept.
void Session::reset(std::uint32_t status) {
  reset_status_ = status;
  irq_at_.clear();
  faults_.clear();
  rebuild();
}

void Session::rebuild() {
  MachineConfig config;
  config.reset_status = reset_status_;
  config.irq_at = irq_at_;
  config.faults = faults_;
  config.engine = Engine::Interpreter;
  machine_ = std::make_unique<Machine>(config);
  machine_->set_sink(&sink_);
  load_into(*machine_, image_);
  machine_breakpoints_ = false;
  message_ = {};
  console_ = {};
  lines_ = 0;
  line_target_ = 0;
  history_.clear();
  last_status_change_.reset();
  saved_.clear();
  near_.assign(kMaxNear, Saved{});
  interval_ = kNearInterval;
  saved_.push_back(Saved{machine_->snapshot(), 0, 0, 0, 0, 0});
}

// Exceptions count as events too: 100 retired instructions and 3 exceptions make 103.
std::uint64_t Session::events() const {
  const Counters& c = machine_->counters();
  return c.instructions + c.exceptions_total();
}

void Session::maybe_snapshot() {
  const std::uint64_t e = events();
  if (e == 0 || e % kNearInterval != 0) return;
  // The close ones: a ring indexed by the interval's number, so that the
  // slots hold the last kMaxNear intervals run or replayed through.
  Saved& slot = near_[(e / kNearInterval) % kMaxNear];
  if (slot.event != e) {
    slot.snapshot = machine_->snapshot();
    slot.event = e;
    slot.count = machine_->counters().instructions;
    slot.message_total = message_.total;
    slot.console_total = console_.total;
    slot.lines = lines_;
  }
  if (e % interval_ != 0 || e <= saved_.back().event) return;
  saved_.push_back(slot);
  if (saved_.size() > kMaxSaved) {
    interval_ *= 2;
    std::erase_if(saved_, [&](const Saved& s) { return s.event % interval_ != 0; });
  }
}

// Installs or removes the whole set, the temporary one included. The lists in the session are the
// record; the flag tells whether the machine currently holds them.
void Session::set_machine_breakpoints(bool on) {
  if (on == machine_breakpoints_) return;
  std::vector<std::uint32_t> all = breakpoints_;
  if (temporary_) all.push_back(*temporary_);
  for (std::uint32_t a : all) {
    if (on) {
      machine_->add_breakpoint(a);
    } else {
      machine_->remove_breakpoint(a);
    }
  }
  machine_breakpoints_ = on;
}

void Session::add_breakpoint(std::uint32_t address) {
  if (std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end()) return;
  breakpoints_.push_back(address);
  if (machine_breakpoints_) machine_->add_breakpoint(address);
}

void Session::remove_breakpoint(std::uint32_t address) {
  auto it = std::find(breakpoints_.begin(), breakpoints_.end(), address);
  if (it == breakpoints_.end()) return;
  breakpoints_.erase(it);
  // If the temporary breakpoint has the same address, the machine must keep it. An empty
  // temporary_ compares unequal to any address.
  if (machine_breakpoints_ && temporary_ != address) machine_->remove_breakpoint(address);
}

void Session::set_temporary_breakpoint(std::optional<std::uint32_t> address) {
  const bool on = machine_breakpoints_;
  // The old temporary address has to leave the machine before it is overwritten; afterwards
  // nothing would remember to remove it.
  set_machine_breakpoints(false);
  temporary_ = address;
  set_machine_breakpoints(on);
}

HistoryEntry Session::observed_step() {
  HistoryEntry entry;
  entry.before = registers_of(*machine_);
  entry.what = machine_->step();
  // The event number is read after the step, so the first event gets 1.
  entry.event = events();
  entry.after = registers_of(*machine_);
  maybe_snapshot();
  return entry;
}

void Session::step(std::uint64_t n) {
  line_target_ = 0;
  set_machine_breakpoints(false);
  for (std::uint64_t i = 0; i < n; ++i) {
    HistoryEntry entry = observed_step();
    entry.text = explain(entry, image_);
    const bool status_change =
        entry.what.kind == Event::Kind::Exception || entry.what.op == Op::Rfe;
    // Copied before the entry is moved into the history, since the move leaves it without its
    // contents.
    if (status_change) last_status_change_ = entry;
    history_.push_front(std::move(entry));
    if (history_.size() > kHistory) history_.pop_back();
  }
}

// The instruction after a call sits in its delay slot, so a call at 0x580 returns to 0x588. Gives
// nothing when the word at pc can't be read.
std::optional<std::uint32_t> Session::call_return() const {
  std::uint32_t word = 0;
  std::array<std::uint8_t, 4> bytes{};
  if (!machine_->read_memory(machine_->pc(), bytes)) return std::nullopt;
  word = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  switch (decode(word)) {
    case Op::Jal:
    case Op::Jalr:
    case Op::Bgezal:
    case Op::Bltzal:
      return machine_->pc() + 8;
    default:
      return std::nullopt;
  }
}

SliceEnd Session::run_slice(std::uint64_t budget, std::uint64_t line_target, std::uint64_t count_target) {
  set_machine_breakpoints(true);
  line_target_ = line_target;
  if (line_target != 0 && lines_ >= line_target) return SliceEnd::Line;
  const std::uint64_t until = count_target != 0 ? count_target : ~std::uint64_t{0};
  if (machine_->counters().instructions >= until) return SliceEnd::Count;
  const std::uint64_t start_count = machine_->counters().instructions;
  std::uint64_t left = budget;
  StopReason reason = StopReason::EventLimit;
  while (left > 0) {
    const std::uint64_t e = events();
    const std::uint64_t next_snap = (e / kNearInterval + 1) * kNearInterval;
    const std::uint64_t chunk = std::min(left, next_snap - e);
    reason = machine_->run(RunLimits{.until = until, .events = chunk});
    left -= std::min(left, events() - e);
    maybe_snapshot();
    if (reason != StopReason::EventLimit) break;
  }
  line_target_ = 0;
  if (line_target != 0 && lines_ >= line_target) return SliceEnd::Line;
  if (reason == StopReason::Breakpoint) return SliceEnd::Breakpoint;
  if (reason == StopReason::InstructionLimit) return SliceEnd::Count;
  // A fault that recurs in the handler lets nothing retire; a whole slice
  // of that is reported, so that run-to-line does not wait for ever.
  if (budget >= 4096 && machine_->counters().instructions == start_count) return SliceEnd::Stalled;
  return SliceEnd::Budget;
}

void Session::settle() { goto_event(events()); }

// Removes the newest bytes. With 300000 received and 168928 held, going back to 200000 removes
// 100000 and leaves 68928; going back to 100000 would need more than are held, so the log becomes
// empty.
void Session::truncate(PortLog& log, std::uint64_t total) {
  const std::uint64_t drop = log.total - total;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(drop, log.bytes.size()));
  log.bytes.resize(log.bytes.size() - n);
  log.total = total;
}

void Session::restore_before(std::uint64_t event, std::uint64_t count) {
  // The last snapshot at or before `event` and before the first point
  // where `count` have retired (a later one may have that count too, when
  // exceptions came between); the first one is at reset.
  auto usable = [&](const Saved& s) { return s.event <= event && (s.count < count || s.event == 0); };
  auto it = std::find_if(saved_.rbegin(), saved_.rend(), usable);
  const Saved* best = it != saved_.rend() ? &*it : &saved_.front();
  for (const Saved& n : near_) {
    if (n.event != 0 && usable(n) && n.event > best->event) best = &n;
  }
  const Saved& s = *best;
  machine_->restore(s.snapshot);
  truncate(message_, s.message_total);
  truncate(console_, s.console_total);
  lines_ = s.lines;
  history_.clear();
  last_status_change_.reset();
}

void Session::advance(std::uint64_t event, std::uint64_t count) {
  set_machine_breakpoints(false);
  line_target_ = 0;
  while (events() < event && machine_->counters().instructions < count) {
    const std::uint64_t e = events();
    const std::uint64_t next_snap = (e / kNearInterval + 1) * kNearInterval;
    const std::uint64_t chunk = std::min(event, next_snap) - e;
    machine_->run(RunLimits{.until = count, .events = chunk});
    maybe_snapshot();
  }
}

// For event 150000 with snapshots every 65536, start is 149952: the one at 131072 is restored,
// 18880 events run unrecorded and the last 48 are stepped.
void Session::goto_event(std::uint64_t event) {
  const std::uint64_t start = event > kHistory ? event - kHistory : 0;
  const std::uint64_t never = ~std::uint64_t{0};
  restore_before(start, never);
  advance(start, never);
  if (events() < event) step(event - events());
}

bool Session::goto_count(std::uint64_t count) {
  const std::uint64_t start = count > kHistory ? count - kHistory : 0;
  const std::uint64_t never = ~std::uint64_t{0};
  restore_before(never, start);
  // A fault that recurs without retiring anything would keep this from
  // reaching the count: give up after a generous number of events.
  const std::uint64_t cap = events() + (count - machine_->counters().instructions) * 64 + (1u << 20);
  advance(cap, start);
  std::uint64_t last_event = events();
  // Single steps are needed because exceptions may fall between retired instructions, so the
  // number of events to the count isn't known beforehand.
  while (machine_->counters().instructions < count && events() < cap) {
    step(1);
    last_event = events();
  }
  if (machine_->counters().instructions < count) return false;
  // Show the history of the last events before the point reached.
  goto_event(last_event);
  return true;
}

void Session::back() {
  if (events() > 0) goto_event(events() - 1);
}

std::optional<HistoryEntry> Session::entry_at_count(std::uint64_t count) {
  const std::uint64_t here = events();
  std::optional<HistoryEntry> found;
  if (count > 0 && goto_count(count) && !history_.empty()) {
    const HistoryEntry& e = history_.front();
    // The newest entry is the one that brought the machine to the count. It must be copied before
    // the return to the starting point, which clears the history.
    if (e.what.kind == Event::Kind::Retired && e.what.count == count) found = e;
  }
  goto_event(here);
  return found;
}

void Session::raise_interrupt() {
  // Read before rebuild, which puts the counters back to reset.
  const std::uint64_t e = events();
  irq_at_.push_back(machine_->counters().instructions);
  std::sort(irq_at_.begin(), irq_at_.end());
  rebuild();
  // The schedule makes the request as the replay reaches this count, so
  // it is pending here and on every later replay alike.
  goto_event(e);
}

void Session::add_to_schedule(const std::vector<std::uint64_t>& irq_at, const std::vector<InjectedFault>& faults) {
  const std::uint64_t e = events();
  irq_at_.insert(irq_at_.end(), irq_at.begin(), irq_at.end());
  std::sort(irq_at_.begin(), irq_at_.end());
  faults_.insert(faults_.end(), faults.begin(), faults.end());
  std::stable_sort(faults_.begin(), faults_.end(),
                   [](const InjectedFault& a, const InjectedFault& b) { return a.at < b.at; });
  rebuild();
  goto_event(e);
}

double Session::instructions_per_line() const {
  if (lines_ < 2) return 0;
  std::uint64_t last = 0;
  for (auto it = message_.bytes.rbegin(); it != message_.bytes.rend(); ++it) {
    if (it->byte() == '\n') {
      last = it->count();
      break;
    }
  }
  return static_cast<double>(last - first_line_at_) / static_cast<double>(lines_ - 1);
}

void Session::inject_fault(ExcCode kind) {
  const std::uint64_t e = events();
  faults_.push_back(InjectedFault{kind, machine_->counters().instructions});
  // A stable sort keeps faults at the same count in the order they were added. The replay then
  // starts from reset, as rebuild leaves no other snapshot.
  std::stable_sort(faults_.begin(), faults_.end(),
                   [](const InjectedFault& a, const InjectedFault& b) { return a.at < b.at; });
  rebuild();
  goto_event(e);
}

}  // namespace thrice::web
