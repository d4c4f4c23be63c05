#include "board_verify.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace thrice {

namespace {
constexpr std::uint8_t kLineFeed = 0x0A;
// Bytes of whole lines handed to a checking thread at a time: large enough
// that what a verifier makes ahead of its last line is little beside it.
constexpr std::size_t kParallelBlock = std::size_t{1} << 18;

std::uint64_t events_done(const Machine& machine) {
  return machine.counters().instructions + machine.counters().exceptions_total();
}
}  // namespace

unsigned available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Blocks of the stream, each from the start of a known line, checked by a
// few threads in any order; the first difference in stream order wins.
class ParallelCheck {
 public:
  ParallelCheck(VerifyMode mode, unsigned jobs, std::atomic<bool>& differs)
      : mode_(mode), differs_(differs), latest_(jobs) {
    for (unsigned i = 0; i < jobs; ++i) threads_.emplace_back([this, i] { work(latest_[i]); });
  }
  ~ParallelCheck() { close(); }

  // Waits while twice as many blocks as threads wait already, so memory
  // stays bounded when the board outruns the checks.
  void submit(std::string bytes, std::uint64_t first_line) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < 2 * threads_.size(); });
    queue_.push_back(Block{next_index_++, first_line, std::move(bytes)});
    ready_.notify_one();
  }
  // A buffer for the next block: one a thread has finished with, so that
  // the same few buffers go round and no thread frees another's memory.
  std::string spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    std::string s = std::move(spares_.back());
    spares_.pop_back();
    return s;
  }

  // Waits for every block to be checked. The verifier of the block with
  // the first difference, or else of the last block, with the bytes of the
  // blocks before it (and `earlier` more) counted in; none when no block
  // was handed over.
  std::optional<Verifier> finish(std::uint64_t earlier) {
    close();
    std::optional<Checked>* chosen = &failed_;
    if (!failed_) {
      for (std::optional<Checked>& latest : latest_) {
        if (latest && (!*chosen || latest->index > (*chosen)->index)) chosen = &latest;
      }
    }
    if (!*chosen) return std::nullopt;
    Checked& found = **chosen;
    for (std::uint64_t i = 0; i < found.index; ++i) earlier += matched_[i];
    found.verifier.count_earlier_bytes(earlier);
    return std::move(found.verifier);
  }

 private:
  struct Block {
    std::uint64_t index = 0;
    std::uint64_t first_line = 0;
    std::string bytes;
  };
  struct Checked {
    std::uint64_t index;
    Verifier verifier;
  };

  void close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  // `latest`: this thread's own latest block that matched, kept here so
  // that each thread frees only what it allocated (a free into another
  // thread's heap takes that heap's lock, for every block).
  void work(std::optional<Checked>& latest) {
    for (;;) {
      Block block;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        block = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
        // Past a difference already found nothing changes the report.
        if (failed_ && failed_->index < block.index) continue;
      }
      Verifier verifier(mode_, block.first_line);
      const bool ok = verifier.feed(block.bytes);
      block.bytes.clear();
      const std::uint64_t matched = verifier.bytes_checked();
      if (ok) latest.emplace(Checked{block.index, std::move(verifier)});
      std::lock_guard lock(mutex_);
      spares_.push_back(std::move(block.bytes));
      if (matched_.size() <= block.index) matched_.resize(block.index + 1);
      matched_[block.index] = matched;
      if (!ok) {
        if (!failed_ || block.index < failed_->index) failed_.emplace(Checked{block.index, std::move(verifier)});
        differs_.store(true, std::memory_order_relaxed);
      }
    }
  }

  VerifyMode mode_;
  std::atomic<bool>& differs_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a block waits, or the check closes
  std::condition_variable room_;   // the queue has room
  std::deque<Block> queue_;
  std::vector<std::string> spares_;
  bool closing_ = false;
  std::uint64_t next_index_ = 0;
  std::vector<std::uint64_t> matched_;  // bytes matched, by block
  std::optional<Checked> failed_;       // the earliest block with a difference
  std::vector<std::optional<Checked>> latest_;  // by thread: its latest block that matched
};

BoardStreamVerify::BoardStreamVerify(Verifier& verifier, std::uint64_t line_limit, unsigned jobs)
    : verifier_(verifier), line_limit_(line_limit), jobs_(jobs) {
  if (jobs != 0) parallel_ = std::make_unique<ParallelCheck>(verifier.mode(), jobs, differs_);
}

BoardStreamVerify::~BoardStreamVerify() = default;

bool BoardStreamVerify::port_byte(Port port, std::uint8_t byte) {
  if (port == Port::Console) {
    ++console_bytes_;
    return !done();
  }
  block_.push_back(static_cast<char>(byte));
  if (block_.size() >= kBlock && !flush()) return false;
  if (byte == kLineFeed) ++lines_;
  return !done();
}

std::uint64_t BoardStreamVerify::quiet_bytes() const {
  if (done()) return 0;
  return std::min(line_limit_ - lines_, console_limit_ - console_bytes_) - 1;
}

bool BoardStreamVerify::port_bytes(std::span<const PortByte> bytes) {
  // Written through a pointer into room made once: a push_back per byte
  // would cost more than the comparison.
  const std::size_t start = block_.size();
  block_.resize(start + bytes.size());
  char* next = block_.data() + start;
  if (PortByte::copy_message_bytes(bytes, next)) [[likely]] {
    next += bytes.size();
  } else {
    for (const PortByte& b : bytes) {
      if (b.port() == Port::Console) {
        ++console_bytes_;
      } else {
        *next++ = static_cast<char>(b.byte());
      }
    }
  }
  lines_ += count_line_feeds(std::string_view(block_.data() + start, static_cast<std::size_t>(next - (block_.data() + start))));
  block_.resize(static_cast<std::size_t>(next - block_.data()));
  if (block_.size() >= kBlock) flush();
  return !done();
}

bool BoardStreamVerify::port_batch(std::span<const PortByte> records, std::string_view bytes, bool message_only) {
  if (!message_only) return port_bytes(records);
  block_.append(bytes);
  lines_ += count_line_feeds(bytes);
  if (block_.size() >= kBlock) flush();
  return !done();
}

bool BoardStreamVerify::flush() {
  if (parallel_ != nullptr) {
    if (block_.size() >= kParallelBlock && !differs()) {
      // So many bytes with no LF cannot match the stream, whose lines are
      // far shorter: the checks so far are finished and the rest is
      // compared here, which finds the difference and bounds the memory.
      if (block_.find('\n') == std::string::npos) {
        finish();
        return !differs();
      }
      hand_over();
    }
    return !differs();
  }
  if (!block_.empty() && !differs()) differs_ = !verifier_.feed(block_);
  block_.clear();
  return !differs();
}

void BoardStreamVerify::hand_over() {
  const std::size_t lf = block_.rfind('\n');
  if (lf == std::string::npos) return;
  const std::size_t end = lf + 1;
  // The bytes after the last LF stay for the next block; every LF counted
  // so far is in this one, since those bytes hold none.
  std::string part = parallel_->spare();
  part.assign(block_, 0, end);
  block_.erase(0, end);
  parallel_->submit(std::move(part), lines_handed_ + 1);
  lines_handed_ = lines_;
}

void BoardStreamVerify::finish() {
  if (parallel_ == nullptr) {
    flush();
    return;
  }
  if (!differs()) hand_over();
  // The verifier held the bytes of the checks before this one.
  if (std::optional<Verifier> whole = parallel_->finish(verifier_.bytes_checked())) verifier_ = std::move(*whole);
  differs_ = verifier_.result().difference.has_value();
  if (block_.empty() || differs()) {
    block_.clear();
    // Ready for a check that goes on from here, at the start of a line.
    parallel_ = std::make_unique<ParallelCheck>(verifier_.mode(), jobs_, differs_);
    return;
  }
  // The stream stopped inside a line: its bytes so far are checked here,
  // and a check that goes on does so on this thread, from inside the line.
  parallel_.reset();
  flush();
}

StopReason run_board_verify(Machine& machine, BoardStreamVerify& check, const std::atomic<bool>* stop,
                           Progress& progress, const BoardVerifyLimits& limits) {
  // Slices short enough to redraw the progress line several times a second,
  // in a sanitizer build too, and to hand a difference to the verifier soon
  // after the board stores it.
  constexpr std::uint64_t kSlice = std::uint64_t{1} << 20;
  machine.set_sink(&check);
  check.set_console_limit(limits.console_bytes);
  check.set_stalled(false);
  StopReason reason = StopReason::SinkStop;
  // The events done when the last new line was seen, at the end of a
  // slice: a stall is that many events with no LF after it.
  std::uint64_t lines_seen = check.lines();
  std::uint64_t line_mark = events_done(machine);
  for (;;) {
    if (check.line_limit_reached() || check.console_limit_reached() || check.differs()) {
      reason = StopReason::SinkStop;
      break;
    }
    if (stop != nullptr && stop->load()) {
      reason = StopReason::StopRequested;
      break;
    }
    const std::uint64_t now = machine.counters().instructions;
    const std::uint64_t events = events_done(machine);
    if (now >= limits.instructions) {
      reason = StopReason::InstructionLimit;
      break;
    }
    if (events >= limits.events) {
      reason = StopReason::EventLimit;
      break;
    }
    if (events - line_mark >= limits.line_events) {
      check.set_stalled(true);
      reason = StopReason::EventLimit;
      break;
    }
    RunLimits run;
    run.stop = stop;
    run.until = std::min(limits.instructions, now + kSlice);
    // An event budget also ends a slice in which a recurring fault lets no
    // instruction retire.
    run.events = std::min({kSlice, limits.events - events, limits.line_events - (events - line_mark)});
    reason = machine.run(run, nullptr);
    if (!check.flush()) continue;
    if (check.lines() != lines_seen) {
      lines_seen = check.lines();
      line_mark = events_done(machine);
    }
    progress.update(check.lines());
    if (reason != StopReason::InstructionLimit && reason != StopReason::EventLimit && reason != StopReason::SinkStop) {
      break;
    }
  }
  check.finish();
  machine.set_sink(nullptr);
  return reason;
}

}  // namespace thrice
