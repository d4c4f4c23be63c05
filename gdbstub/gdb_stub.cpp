#include "thrice/gdb_stub.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "packet.h"
#include "target_description.h"
#include "thrice/bytes.h"

namespace thrice {

namespace {

// The board runs one flow of control; gdb sees it as thread 1.
constexpr std::string_view kThreadId = "01";
constexpr std::string_view kThreadField = "thread:01;";  // in every stop reply
constexpr std::string_view kUnavailable = "xxxxxxxx";  // a register the target lacks
// gdb's MIPS register printer stops at an FPU register it cannot read, so
// the board's missing FPU reads as zeros.
constexpr std::string_view kAbsentFpu = "00000000";
constexpr std::string_view kOk = "OK";
constexpr std::string_view kErrorMalformed = "E01";    // arguments that do not parse
constexpr std::string_view kErrorAccess = "E0e";       // no memory or no register there
constexpr std::string_view kErrorFull = "E1c";         // no room for another breakpoint or watchpoint
constexpr std::string_view kErrorUnaligned = "E16";    // a breakpoint off an instruction's word boundary
constexpr int kSignalTrap = 5;
constexpr int kSignalInt = 2;
constexpr std::size_t kRegisterHexDigits = 8;

// Breakpoint and watchpoint kinds of Z and z packets.
constexpr std::uint64_t kSoftwareBreakpoint = 0;
constexpr std::uint64_t kWriteWatchpoint = 2;

constexpr std::uint64_t kAddressLimit = std::uint64_t{1} << 32;

// "Tnn": a stop with signal nn, before its "name:value;" pairs.
std::string stop_signal(int signal) {
  std::string out = "T";
  out += gdb::to_hex(std::array{static_cast<std::uint8_t>(signal)});
  return out;
}

// Splits "a<sep>b" at the first separator; nullopt when there is none.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// "ADDR,LENGTH" as memory and Z packets give them.
struct Range {
  std::uint64_t address;
  std::uint64_t length;
};

std::optional<Range> parse_range(std::string_view text) {
  const auto parts = split(text, ',');
  if (!parts) return std::nullopt;
  const auto address = gdb::parse_hex(parts->first);
  const auto length = gdb::parse_hex(parts->second);
  if (!address || !length) return std::nullopt;
  return Range{*address, *length};
}

std::optional<std::uint32_t> parse_register_value(std::string_view hex) {
  if (hex.size() != kRegisterHexDigits) return std::nullopt;
  const auto bytes = gdb::from_hex(hex);
  if (!bytes) return std::nullopt;
  return load_be32(bytes->data());
}

// A register's value as the 'g' and 'p' replies carry it.
std::string register_text(int regno, const std::optional<std::uint32_t>& value) {
  if (value) return gdb::hex_u32(*value);
  return std::string(gdb_reg::is_fpu(regno) ? kAbsentFpu : kUnavailable);
}

// The packet's name: one letter, or for the q and Q families the word up
// to its first separator, and for the v family up to its ';' ("vCont;c"
// and "vCont?" are packets, "vCont:c" and "vCont,c" are not).
std::pair<std::string_view, std::string_view> packet_name(std::string_view payload) {
  if (payload.empty()) return {payload, payload};
  const char first = payload.front();
  if (first != 'q' && first != 'Q' && first != 'v') return {payload.substr(0, 1), payload.substr(1)};
  const auto end = payload.find_first_of(first == 'v' ? ";" : ":;,");
  if (end == std::string_view::npos) return {payload, {}};
  return {payload.substr(0, end), payload.substr(end + 1)};
}

}  // namespace

GdbStub::GdbStub(int fd, GdbTarget& target, GdbStubOptions options)
    : fd_(fd), target_(target), options_(options), reader_(std::make_unique<gdb::PacketReader>()) {
  last_stop_ = stop_signal(kSignalTrap).append(kThreadField);
}

GdbStub::~GdbStub() = default;

const std::map<std::string, GdbStub::Handler, std::less<>>& GdbStub::handlers() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"?", &GdbStub::handle_stop_reason},
      {"g", &GdbStub::handle_read_registers},
      {"G", &GdbStub::handle_write_registers},
      {"p", &GdbStub::handle_read_register},
      {"P", &GdbStub::handle_write_register},
      {"m", &GdbStub::handle_read_memory},
      {"M", &GdbStub::handle_write_memory_hex},
      {"X", &GdbStub::handle_write_memory_binary},
      {"c", &GdbStub::handle_continue},
      {"s", &GdbStub::handle_step},
      {"vCont?", &GdbStub::handle_vcont_query},
      {"vCont", &GdbStub::handle_vcont},
      {"Z", &GdbStub::handle_insert_point},
      {"z", &GdbStub::handle_remove_point},
      {"k", &GdbStub::handle_kill},
      {"D", &GdbStub::handle_detach},
      {"H", &GdbStub::handle_set_thread},
      {"qSupported", &GdbStub::handle_supported},
      {"qXfer", &GdbStub::handle_xfer},
      {"qAttached", &GdbStub::handle_attached},
      {"qC", &GdbStub::handle_current_thread},
      {"qfThreadInfo", &GdbStub::handle_first_thread_info},
      {"qsThreadInfo", &GdbStub::handle_next_thread_info},
      {"qOffsets", &GdbStub::handle_offsets},
      {"qRcmd", &GdbStub::handle_monitor},
  };
  return table;
}

SessionEnd GdbStub::serve() {
  while (!end_) {
    if (pending_.empty()) {
      read_more(-1);
      continue;
    }
    const std::string payload = std::move(pending_.front());
    pending_.pop_front();
    pending_bytes_ -= payload.size();
    const std::string reply = dispatch(payload);
    // 'k' has no reply; a connection that failed or was dropped takes none.
    if (end_ == SessionEnd::Killed || end_ == SessionEnd::Disconnected || end_ == SessionEnd::Dropped) break;
    send_packet(reply);
  }
  return *end_;
}

void GdbStub::end_session(SessionEnd end) {
  if (!end_) end_ = end;
}

void GdbStub::drop(std::string reason) {
  if (end_) return;
  end_ = SessionEnd::Dropped;
  drop_reason_ = std::move(reason);
}

bool GdbStub::queue_packet(std::string payload) {
  pending_bytes_ += payload.size();
  pending_.push_back(std::move(payload));
  const char* too_much = nullptr;
  if (pending_.size() > kMaxQueuedPackets) {
    too_much = " packets";
  } else if (pending_bytes_ > kMaxQueuedBytes) {
    too_much = " bytes of packets";
  }
  if (too_much == nullptr) return true;
  const std::size_t bound = pending_.size() > kMaxQueuedPackets ? kMaxQueuedPackets : kMaxQueuedBytes;
  drop("the debugger sent more than " + std::to_string(bound) + too_much + " without waiting for the replies");
  return false;
}

std::string GdbStub::dispatch(std::string_view payload) {
  const auto [name, args] = packet_name(payload);
  const auto& table = handlers();
  const auto it = table.find(name);
  if (it == table.end()) return {};  // unknown packets get the empty reply
  return (this->*(it->second))(args);
}

bool GdbStub::read_more(int timeout_millis) {
  // With a stop flag to honour, never block longer than one poll period.
  const bool watch_stop = options_.stop != nullptr;
  for (;;) {
    if (watch_stop && options_.stop->load()) {
      end_session(SessionEnd::Cancelled);
      return false;
    }
    int wait = timeout_millis;
    if (watch_stop && (wait < 0 || wait > kStopPollMillis)) wait = kStopPollMillis;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      end_session(SessionEnd::Disconnected);
      return false;
    }
    if (ready == 0) {
      if (timeout_millis >= 0 && wait == timeout_millis) return true;  // nothing yet
      continue;
    }
    break;
  }

  std::array<char, 4096> buffer;
  ssize_t got;
  do {
    got = ::recv(fd_, buffer.data(), buffer.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    end_session(SessionEnd::Disconnected);
    return false;
  }

  std::vector<gdb::PacketReader::Event> events;
  reader_->feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), events);
  // The acknowledgements and repeats for the whole block go out in one send.
  // One repeat of the last reply answers every '-' of the block, so a block
  // of them costs no more than one reply.
  std::string answer;
  bool repeated = false;
  for (auto& event : events) {
    using Kind = gdb::PacketReader::Event::Kind;
    switch (event.kind) {
      case Kind::Packet:
        answer += gdb::kAck;
        if (!queue_packet(std::move(event.payload))) return false;
        break;
      case Kind::Malformed:
        answer += gdb::kNack;
        break;
      case Kind::Nack:
        if (!repeated) answer += last_reply_;
        repeated = true;
        break;
      case Kind::Interrupt:
        // It interrupts a run, or the resume queued before it; while the
        // target stands still it is stale.
        if (running_ || !pending_.empty()) interrupt_pending_ = true;
        break;
      case Kind::Ack:
        break;
    }
  }
  return send_raw(answer);
}

bool GdbStub::send_raw(std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      last_progress = Clock::now();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      end_session(SessionEnd::Disconnected);
      return false;
    }
    // The debugger's side is full. Wait for it to read, but give up on a
    // stop request or once it has taken nothing for the whole timeout.
    if (options_.stop != nullptr && options_.stop->load()) {
      end_session(SessionEnd::Cancelled);
      return false;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress);
    if (waited >= options_.send_timeout) {
      drop("the debugger read none of the replies for " + std::to_string(options_.send_timeout.count()) + " ms");
      return false;
    }
    const auto left = options_.send_timeout - waited;
    pollfd pfd{fd_, POLLOUT, 0};
    if (::poll(&pfd, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), kStopPollMillis))) < 0 &&
        errno != EINTR) {
      end_session(SessionEnd::Disconnected);
      return false;
    }
  }
  return true;
}

bool GdbStub::send_packet(std::string_view payload) {
  last_reply_ = gdb::frame(payload);
  return send_raw(last_reply_);
}

std::string GdbStub::run_target(ResumeKind kind) {
  running_ = true;
  std::string reply;
  for (;;) {
    const StopEvent event = target_.resume(kind, options_.slice);
    if (event.kind != StopEvent::Kind::SliceDone) {
      reply = stop_reply(event);
      break;
    }
    if (!read_more(0)) {
      // The debugger went away or the run was cancelled; the stub still
      // answers with the exit so a live debugger is not left waiting.
      if (end_ == SessionEnd::Cancelled) reply = "W00";
      break;
    }
    if (interrupt_pending_) {
      last_stop_ = stop_signal(kSignalInt).append(kThreadField);
      reply = last_stop_;
      break;
    }
  }
  // An interrupt that came as the target stopped for another reason is spent.
  running_ = false;
  interrupt_pending_ = false;
  return reply;
}

std::string GdbStub::stop_reply(const StopEvent& event) {
  switch (event.kind) {
    case StopEvent::Kind::Watchpoint:
      // gdb stops on a write watchpoint only when the watched value changed.
      // Where the target cannot read the watched bytes (the board reads its
      // ports as their last byte; another target may not), gdb would see no
      // change and resume without a word; a plain trap stops it instead.
      if (watched_value_readable(event.address)) {
        last_stop_ = stop_signal(kSignalTrap) + "watch:" + gdb::hex_number(event.address) + ";";
        last_stop_ += kThreadField;
      } else {
        last_stop_ = stop_signal(kSignalTrap).append(kThreadField);
      }
      break;
    case StopEvent::Kind::Breakpoint:
    case StopEvent::Kind::Stepped:
    case StopEvent::Kind::SliceDone:
      last_stop_ = stop_signal(kSignalTrap).append(kThreadField);
      break;
    case StopEvent::Kind::Ended:
      end_session(SessionEnd::TargetEnded);
      return "W00";
  }
  return last_stop_;
}

bool GdbStub::watched_value_readable(std::uint32_t address) {
  std::vector<std::uint8_t> chunk;
  for (const auto& [begin, length] : watchpoints_) {
    if (address < begin || address - begin >= length) continue;
    for (std::uint64_t done = 0; done < length;) {
      chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length - done, gdb::kMaxPayload)));
      if (!target_.read_memory(static_cast<std::uint32_t>(begin + done), chunk)) return false;
      done += chunk.size();
    }
  }
  return true;
}

std::string GdbStub::handle_stop_reason(std::string_view) { return last_stop_; }

std::string GdbStub::handle_read_registers(std::string_view) {
  std::string out;
  out.reserve(gdb_reg::kCount * kRegisterHexDigits);
  for (int regno = 0; regno < gdb_reg::kCount; ++regno) out += register_text(regno, target_.read_register(regno));
  return out;
}

std::string GdbStub::handle_write_registers(std::string_view args) {
  // gdb sends a prefix of the 'g' layout: at least the registers before the
  // FPU, at most all of them.
  if (args.size() % kRegisterHexDigits != 0 || args.size() < gdb_reg::kFpuFirst * kRegisterHexDigits ||
      args.size() > gdb_reg::kCount * kRegisterHexDigits) {
    return std::string(kErrorMalformed);
  }
  // Parse every value before writing any, so a bad packet changes nothing.
  const int sent = static_cast<int>(args.size() / kRegisterHexDigits);
  std::array<std::optional<std::uint32_t>, gdb_reg::kCount> values;
  for (int regno = 0; regno < sent; ++regno) {
    const auto hex = args.substr(regno * kRegisterHexDigits, kRegisterHexDigits);
    if (hex == kUnavailable) continue;
    values[regno] = parse_register_value(hex);
    if (!values[regno]) return std::string(kErrorMalformed);
  }
  // The FPU's zeros come back with every G; there is nothing to write.
  bool ok = true;
  for (int regno = 0; regno < sent; ++regno) {
    if (values[regno] && !gdb_reg::is_fpu(regno)) ok = target_.write_register(regno, *values[regno]) && ok;
  }
  return std::string(ok ? kOk : kErrorAccess);
}

std::string GdbStub::handle_read_register(std::string_view args) {
  const auto regno = gdb::parse_hex(args);
  if (!regno || *regno >= gdb_reg::kCount) return std::string(kErrorMalformed);
  const int number = static_cast<int>(*regno);
  return register_text(number, target_.read_register(number));
}

std::string GdbStub::handle_write_register(std::string_view args) {
  const auto parts = split(args, '=');
  if (!parts) return std::string(kErrorMalformed);
  const auto regno = gdb::parse_hex(parts->first);
  const auto value = parse_register_value(parts->second);
  if (!regno || !value || *regno >= gdb_reg::kCount) return std::string(kErrorMalformed);
  const int number = static_cast<int>(*regno);
  if (target_.write_register(number, *value)) return std::string(kOk);
  // gdb's MIPS support names the raw register it failed to write "", and
  // shows the reply: an "E." reply carries the register's own name.
  std::string reply = "E." + gdb::register_name(number) + " cannot be written";
  if (gdb_reg::is_fpu(number)) reply += ": the board has no FPU";
  return reply;
}

std::string GdbStub::handle_read_memory(std::string_view args) {
  const auto range = parse_range(args);
  if (!range) return std::string(kErrorMalformed);
  if (range->address >= kAddressLimit) return std::string(kErrorAccess);
  // A reply holds two hex digits per byte; a longer request gets a shorter
  // answer, which the protocol allows and gdb continues from.
  std::uint64_t length = std::min<std::uint64_t>(range->length, gdb::kMaxPayload / 2);
  length = std::min(length, kAddressLimit - range->address);
  const auto address = static_cast<std::uint32_t>(range->address);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!target_.read_memory(address, bytes)) {
    // Answer with the readable bytes before the first unreadable one, so
    // gdb's next request names the exact address that cannot be read.
    std::size_t readable = 0;
    while (readable < bytes.size() &&
           target_.read_memory(address + static_cast<std::uint32_t>(readable),
                               std::span(bytes).subspan(readable, 1))) {
      ++readable;
    }
    if (readable == 0) return std::string(kErrorAccess);
    bytes.resize(readable);
  }
  return gdb::to_hex(bytes);
}

std::string GdbStub::handle_write_memory_hex(std::string_view args) {
  const auto parts = split(args, ':');
  if (!parts) return std::string(kErrorMalformed);
  const auto range = parse_range(parts->first);
  const auto bytes = gdb::from_hex(parts->second);
  if (!range || !bytes || bytes->size() != range->length) return std::string(kErrorMalformed);
  if (bytes->empty()) return std::string(kOk);
  if (range->address >= kAddressLimit) return std::string(kErrorAccess);
  const bool ok = target_.write_memory(static_cast<std::uint32_t>(range->address), *bytes);
  return std::string(ok ? kOk : kErrorAccess);
}

std::string GdbStub::handle_write_memory_binary(std::string_view args) {
  const auto parts = split(args, ':');
  if (!parts) return std::string(kErrorMalformed);
  const auto range = parse_range(parts->first);
  const auto data = gdb::unescape_binary(parts->second);
  if (!range || !data || data->size() != range->length) return std::string(kErrorMalformed);
  // gdb probes for X support with an empty write.
  if (data->empty()) return std::string(kOk);
  if (range->address >= kAddressLimit) return std::string(kErrorAccess);
  const std::vector<std::uint8_t> bytes(data->begin(), data->end());
  const bool ok = target_.write_memory(static_cast<std::uint32_t>(range->address), bytes);
  return std::string(ok ? kOk : kErrorAccess);
}

std::string GdbStub::handle_continue(std::string_view args) { return handle_resume(args, ResumeKind::Continue); }

std::string GdbStub::handle_step(std::string_view args) { return handle_resume(args, ResumeKind::Step); }

// "c[ADDR]" and "s[ADDR]": resume, at ADDR when one is given.
std::string GdbStub::handle_resume(std::string_view args, ResumeKind kind) {
  if (!args.empty()) {
    const auto address = gdb::parse_hex(args);
    if (!address || *address >= kAddressLimit) return std::string(kErrorMalformed);
    if (!target_.write_register(gdb_reg::kPc, static_cast<std::uint32_t>(*address))) {
      return std::string(kErrorAccess);
    }
  }
  return run_target(kind);
}

std::string GdbStub::handle_vcont_query(std::string_view) { return "vCont;c;C;s;S"; }

namespace {

// A thread id that names the board's one thread: 1, 0 (any), -1 (all), or
// in the multiprocess form pPID.TID with process 1 or -1.
bool names_our_thread(std::string_view id) {
  const auto one = [](std::string_view part, bool any_allowed) {
    if (part == "-1" || (any_allowed && part == "0")) return true;
    const auto value = gdb::parse_hex(part);
    return value && *value == 1;
  };
  if (id.starts_with('p')) {
    const auto dot = id.find('.');
    if (dot == std::string_view::npos) return one(id.substr(1), false);
    return one(id.substr(1, dot - 1), false) && one(id.substr(dot + 1), true);
  }
  return one(id, true);
}

}  // namespace

// "vCont;ACTION[:THREAD]...": every action must be well formed and name
// the board's one thread, or none; the first one then applies. A signal
// given with C or S is not delivered: the board has no signals, only the
// exceptions it raises itself.
std::string GdbStub::handle_vcont(std::string_view args) {
  constexpr std::size_t kWithSignal = 3;  // "Cnn", "Snn"
  std::optional<ResumeKind> first;
  for (bool more = true; more;) {
    const std::size_t semicolon = args.find(';');
    more = semicolon != std::string_view::npos;
    const std::string_view item = args.substr(0, semicolon);
    if (more) args.remove_prefix(semicolon + 1);
    const std::size_t colon = item.find(':');
    const std::string_view action = item.substr(0, colon);
    const bool plain = action == "c" || action == "s";
    const bool signalled = action.size() == kWithSignal && (action.front() == 'C' || action.front() == 'S') &&
                           gdb::parse_hex(action.substr(1));
    if (!plain && !signalled) return std::string(kErrorMalformed);
    if (colon != std::string_view::npos && !names_our_thread(item.substr(colon + 1))) {
      return std::string(kErrorMalformed);
    }
    const bool step = action.front() == 's' || action.front() == 'S';
    if (!first) first = step ? ResumeKind::Step : ResumeKind::Continue;
  }
  return run_target(*first);
}

namespace {

// "TYPE,ADDR,KIND", with any ";cond" list after it ignored: conditions are
// evaluated by gdb, which is not told that the stub could.
struct Point {
  std::uint64_t type;
  std::uint64_t address;
  std::uint64_t kind;
};

std::optional<Point> parse_point(std::string_view args) {
  args = args.substr(0, args.find(';'));
  const auto type_rest = split(args, ',');
  if (!type_rest) return std::nullopt;
  const auto type = gdb::parse_hex(type_rest->first);
  const auto range = parse_range(type_rest->second);
  if (!type || !range) return std::nullopt;
  return Point{*type, range->address, range->length};
}

}  // namespace

std::string GdbStub::handle_insert_point(std::string_view args) { return handle_point(args, true); }

std::string GdbStub::handle_remove_point(std::string_view args) { return handle_point(args, false); }

// Z and z: a software breakpoint or a write watchpoint, set or cleared;
// other kinds get the empty reply that says they are not supported.
std::string GdbStub::handle_point(std::string_view args, bool insert) {
  const auto point = parse_point(args);
  if (!point) return std::string(kErrorMalformed);
  if (point->type != kSoftwareBreakpoint && point->type != kWriteWatchpoint) return {};
  if (point->address >= kAddressLimit) return std::string(kErrorAccess);
  const auto address = static_cast<std::uint32_t>(point->address);
  if (point->type == kSoftwareBreakpoint) {
    // Instructions sit on word boundaries: a breakpoint elsewhere could
    // never be hit.
    if (insert && (address & 3) != 0) return std::string(kErrorUnaligned);
    const auto known = std::find(breakpoints_.begin(), breakpoints_.end(), address);
    if (!insert) {
      if (!target_.clear_breakpoint(address)) return std::string(kErrorAccess);
      if (known != breakpoints_.end()) breakpoints_.erase(known);
      return std::string(kOk);
    }
    // A second insertion at one address takes no more room.
    if (known == breakpoints_.end() && breakpoints_.size() >= kMaxBreakpoints) return std::string(kErrorFull);
    if (!target_.set_breakpoint(address)) return std::string(kErrorAccess);
    if (known == breakpoints_.end()) breakpoints_.push_back(address);
    return std::string(kOk);
  }
  // The watched range must lie inside the 32-bit address space, and its
  // length must fit the 32 bits a target takes.
  if (point->kind == 0 || point->kind >= kAddressLimit || point->kind > kAddressLimit - point->address) {
    return std::string(kErrorMalformed);
  }
  const auto length = static_cast<std::uint32_t>(point->kind);
  if (insert) {
    if (watchpoints_.size() >= kMaxWatchpoints) return std::string(kErrorFull);
    if (!target_.set_watchpoint(address, length)) return std::string(kErrorAccess);
    watchpoints_.emplace_back(address, length);
  } else {
    if (!target_.clear_watchpoint(address, length)) return std::string(kErrorAccess);
    const auto it = std::find(watchpoints_.begin(), watchpoints_.end(), std::pair{address, length});
    if (it != watchpoints_.end()) watchpoints_.erase(it);
  }
  return std::string(kOk);
}

std::string GdbStub::handle_kill(std::string_view) {
  end_ = SessionEnd::Killed;
  return {};
}

std::string GdbStub::handle_detach(std::string_view) {
  end_ = SessionEnd::Detached;
  return std::string(kOk);
}

// "Hg1", "Hc-1": only the board's one thread can be chosen.
std::string GdbStub::handle_set_thread(std::string_view args) {
  if (args.size() < 2 || (args.front() != 'g' && args.front() != 'c') || !names_our_thread(args.substr(1))) {
    return std::string(kErrorMalformed);
  }
  return std::string(kOk);
}

std::string GdbStub::handle_supported(std::string_view) {
  return "PacketSize=" + gdb::hex_number(gdb::kMaxPayload) + ";qXfer:features:read+";
}

std::string GdbStub::handle_xfer(std::string_view args) {
  // features:read:ANNEX:OFFSET,LENGTH
  const auto object = split(args, ':');
  if (!object || object->first != "features") return {};
  const auto operation = split(object->second, ':');
  if (!operation || operation->first != "read") return {};
  const auto annex = split(operation->second, ':');
  if (!annex) return std::string(kErrorMalformed);
  const auto range = parse_range(annex->second);
  if (!range) return std::string(kErrorMalformed);
  if (annex->first != "target.xml") return std::string(kErrorAccess);

  const std::string_view document = gdb::target_description();
  if (range->address >= document.size()) return "l";
  // Escaping can at most double the chunk, and the reply must still fit.
  const std::size_t limit = gdb::kMaxPayload / 2 - 1;
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(range->length, limit));
  const std::string_view chunk = document.substr(static_cast<std::size_t>(range->address), length);
  const bool last = range->address + chunk.size() >= document.size();
  return (last ? "l" : "m") + gdb::escape_binary(chunk);
}

// The stub's caller started the machine for the debugger, so when gdb quits
// it kills the run rather than leave it running unattended.
std::string GdbStub::handle_attached(std::string_view) { return "0"; }

std::string GdbStub::handle_current_thread(std::string_view) { return std::string("QC").append(kThreadId); }

std::string GdbStub::handle_first_thread_info(std::string_view) { return std::string("m").append(kThreadId); }

std::string GdbStub::handle_next_thread_info(std::string_view) { return "l"; }

std::string GdbStub::handle_offsets(std::string_view) { return "Text=0;Data=0;Bss=0"; }

// "qRcmd,HEX": gdb's `monitor` with the command line hex-encoded. The
// reply is the command's output, hex-encoded too.
std::string GdbStub::handle_monitor(std::string_view args) {
  const auto bytes = gdb::from_hex(args);
  if (!bytes) return std::string(kErrorMalformed);
  std::string_view line(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto first = line.find_first_not_of(' ');
  line = first == std::string_view::npos ? std::string_view{} : line.substr(first);
  line = line.substr(0, line.find_last_not_of(' ') + 1);

  const auto commands = target_.monitor_commands();
  std::string output;
  if (line.empty() || line == "help") {
    std::size_t width = std::string_view("help").size();
    for (const auto& command : commands) width = std::max(width, command.name.size());
    const auto row = [&](std::string_view name, std::string_view summary) {
      output.append("  ").append(name).append(width - name.size() + 2, ' ').append(summary) += '\n';
    };
    output = "monitor commands:\n";
    row("help", "this list");
    for (const auto& command : commands) row(command.name, command.summary);
  } else if (auto text = target_.run_monitor(line)) {
    output = std::move(*text);
  } else {
    output = "unknown monitor command '" + std::string(line) + "'; 'monitor help' lists them\n";
  }
  // Two hex digits a byte: what does not fit one reply is cut at a line.
  const std::size_t room = gdb::kMaxPayload / 2;
  if (output.size() > room) {
    const auto cut = output.rfind('\n', room - 1);
    output.resize(cut == std::string::npos ? room : cut + 1);
  }
  if (output.empty()) return std::string(kOk);
  return gdb::to_hex(std::span(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()));
}

}  // namespace thrice
