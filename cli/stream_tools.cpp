#include "stream_tools.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "damage.h"
#include "signals.h"
#include "progress.h"

namespace thrice {

namespace {

// Capture bytes are read, and expected bytes written, in blocks of this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

std::string quoted_byte(char c) {
  std::string text(1, '\'');
  text += escape_bytes(std::string_view(&c, 1));
  text += '\'';
  return text;
}

std::string lines_phrase(std::uint64_t lines) { return std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

// The banner is line 1: the first number line is line 2.
constexpr std::uint64_t kFirstNumberLine = 2;

// A null flag means that the caller offers no way to stop.
bool stop_asked(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// The words and status for a command told to stop from outside.
int report_outside_stop(std::ostream& err, const std::string& name, const std::string& done) {
  // The stop flag says only that a stop was asked for; outside_stop() tells which. The status
  // follows the shell's custom: 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
  const bool terminated = outside_stop() == OutsideStop::Terminate;
  err << "thrice: " << name << ": " << (terminated ? "terminated" : "interrupted") << " after " << done << "\n";
  return terminated ? 128 + SIGTERM : 128 + SIGINT;
}

}  // namespace

// "12 lines match, then the first 5 bytes of line 13"
std::string describe_progress(const VerifyResult& result) {
  std::string text = lines_phrase(result.lines_checked) + (result.lines_checked == 1 ? " matches" : " match");
  if (result.partial_line_bytes > 0) {
    text += ", then the first " + std::to_string(result.partial_line_bytes) +
            (result.partial_line_bytes == 1 ? " byte" : " bytes") + " of line " +
            std::to_string(result.lines_checked + 1);
  }
  return text;
}

std::string stream_failure(const std::ios& stream, bool writing) {
  // The cast gives null for a stream over another kind of buffer, such as a string stream, and the
  // plain words are used.
  if (const auto* fd = dynamic_cast<const FdStreamBuf*>(stream.rdbuf()); fd != nullptr && fd->error_number() != 0) {
    return std::strerror(fd->error_number());
  }
  return writing ? "write failed" : "read failed";
}

bool reader_gone(const std::ios& stream) {
  const auto* fd = dynamic_cast<const FdStreamBuf*>(stream.rdbuf());
  return fd != nullptr && fd->error_number() == EPIPE;
}

int expect_command(const ExpectOptions& options, std::ostream& out, std::ostream& err) {
  Progress progress(err, options.progress);
  if (options.lines) progress.set_total(*options.lines);
  ExpectedStream stream;
  std::string block;
  std::string line;
  // A block is written only after the line that takes it past kBlockBytes, so the extra room
  // spares a reallocation for that line.
  block.reserve(kBlockBytes + 1024);

  const auto flush = [&]() {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
    return static_cast<bool>(out);
  };

  bool stopped = false;
  std::uint64_t done = 0;
  // Without a line count only a failed write or a stop ends the loop.
  while (!options.lines || done < *options.lines) {
    if (options.format == StreamFormat::kRaw) {
      stream.next_line(block);
    } else {
      line.clear();
      stream.next_line(line);
      append_formatted(options.format, line, block);
    }
    ++done;
    // Stop and progress wait for a written block, so a stop falls between lines and `done` then
    // counts lines already handed to `out`.
    if (block.size() >= kBlockBytes) {
      if (!flush()) break;
      progress.update(done);
      if (stop_asked(options.stop)) {
        stopped = true;
        break;
      }
    }
  }
  if (out && !block.empty()) flush();
  // Bytes still held in the stream's buffer can fail too, so they are pushed out before `out` is
  // judged.
  if (out) out.flush();
  progress.finish();
  if (!out) {
    if (reader_gone(out)) return 0;
    err << "thrice: " << options.output_name << ": " << stream_failure(out, true) << "\n";
    return 1;
  }
  if (stopped) return report_outside_stop(err, "expect", lines_phrase(done));
  return 0;
}

bool verify_passes(const VerifyResult& result, const VerifyOptions& options) {
  if (!result.ok) return false;
  // Without --lines two whole lines are enough, the banner and the first number; the banner alone,
  // 1 < 2, is not.
  return result.lines_checked >= options.lines.value_or(kFirstNumberLine);
}

std::string describe(const VerifyResult& result, std::string_view input_name, const VerifyOptions& options,
                     bool capture_has_nul, const std::string& detail) {
  const std::string name(input_name);
  std::string text;
  if (const auto& d = result.difference) {
    text = "thrice: " + name + ": line " + std::to_string(d->line) + ", column " + std::to_string(d->column) +
           ": expected " + quoted_byte(d->expected) + ", found " + quoted_byte(d->found) + "\n";
    text += "  expected line " + std::to_string(d->line) + ": \"" + escape_bytes(d->expected_line) + "\"\n";
    text += "  " + lines_phrase(result.lines_checked) + " matched before it\n";
    text += detail;
    if (options.mode == VerifyMode::kRaw && !capture_has_nul) {
      if (options.on_board) {
        text += "  the board's stream holds no 0x00 byte up to there: the image writes no 0x00 framing; "
                "--format text checks it without\n";
      } else {
        text += "  the capture holds no 0x00 byte up to there: it looks like text; try --format text\n";
      }
    }
    return text;
  }
  if (result.bytes_checked == 0) return "thrice: " + name + ": no bytes to check\n";
  if (options.lines && result.lines_checked < *options.lines) {
    return "thrice: " + name + ": too short: " + describe_progress(result) + ", of the " + lines_phrase(*options.lines) +
           " asked for\n";
  }
  if (!verify_passes(result, options)) {
    return "thrice: " + name + ": no whole number line: " + describe_progress(result) + "\n";
  }
  return name + ": ok, " + describe_progress(result) + "\n";
}

int report_verify(const Verifier& verifier, const VerifyOptions& options, std::ostream& out, std::ostream& err,
                  const std::string& detail, bool no_hint) {
  const VerifyResult result = verifier.result();
  const std::string report = describe(result, options.input_name, options, verifier.saw_nul() || no_hint, detail);
  if (!result.difference && verify_passes(result, options)) {
    out << report << std::flush;
    return 0;
  }
  err << report << std::flush;
  // A capture with nothing to compare is bad input, not a failed check.
  return result.difference || result.bytes_checked > 0 ? 1 : 2;
}

CaptureInput::Got FdCaptureInput::read(std::string_view& bytes, std::optional<std::chrono::milliseconds> idle,
                                       const std::atomic<bool>* stop) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  // The stop flag is looked at this often while nothing arrives: a signal
  // may reach another thread and leave the wait below uninterrupted.
  constexpr milliseconds kStopPoll{100};
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (stop_asked(stop)) return Got::kStopped;
    milliseconds wait = kStopPoll;
    if (idle) {
      const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      if (waited >= *idle) return Got::kIdle;
      wait = std::min(wait, *idle - waited);
    }
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(wait.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return Got::kFailed;
    }
    if (n == 0) continue;
    // Ready, or hung up, or in error: the read tells which.
    const ssize_t got = ::read(fd_, block_, sizeof block_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      // A terminal whose other side has closed reads as the end, not a fault.
      if (errno == EIO && ::isatty(fd_) == 1) return Got::kEnd;
      error_ = errno;
      return Got::kFailed;
    }
    if (got == 0) return Got::kEnd;
    bytes = std::string_view(block_, static_cast<std::size_t>(got));
    return Got::kBytes;
  }
}

std::string FdCaptureInput::failure() const { return std::strerror(error_); }

CaptureInput::Got StreamCaptureInput::read(std::string_view& bytes, std::optional<std::chrono::milliseconds>,
                                           const std::atomic<bool>* stop) {
  if (stop_asked(stop)) return Got::kStopped;
  try {
    const auto got = in_.rdbuf()->sgetn(block_, sizeof block_);
    if (got <= 0) return Got::kEnd;
    bytes = std::string_view(block_, static_cast<std::size_t>(got));
    return Got::kBytes;
  } catch (...) {
    return Got::kFailed;
  }
}

std::string StreamCaptureInput::failure() const { return "read failed"; }

std::string seconds_text(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

namespace {

// Where capture bytes stand: how many have been read, and how many --sync
// skipped before the banner.
struct CaptureCursor {
  std::uint64_t offset = 0;   // capture bytes handed to the verifier or skipped
  bool synced = false;
  std::string sync_tail;      // --sync: the bytes that may begin the banner
  std::uint64_t skipped = 0;  // --sync: bytes before the banner
};

// --sync: drops the bytes before the first banner. Returns what is left of
// `bytes` to check (a view into `bytes` or into the cursor's tail).
std::string_view skip_to_banner(CaptureCursor& cursor, std::string_view bytes) {
  const std::string& banner = banner_text();
  cursor.sync_tail.append(bytes);
  const std::size_t at = cursor.sync_tail.find(banner);
  if (at == std::string::npos) {
    // Keep only what may be the start of a banner cut by the read.
    const std::size_t keep = std::min(cursor.sync_tail.size(), banner.size() - 1);
    cursor.skipped += cursor.sync_tail.size() - keep;
    cursor.sync_tail.erase(0, cursor.sync_tail.size() - keep);
    return {};
  }
  cursor.skipped += at;
  cursor.synced = true;
  cursor.offset = cursor.skipped;
  return std::string_view(cursor.sync_tail).substr(at);
}

// The index in `bytes` of the byte the verifier compared as its `compared`-th
// (0-based): in text mode 0x00 bytes are not compared.
std::size_t capture_index(std::string_view bytes, std::uint64_t compared, bool raw) {
  if (raw) return static_cast<std::size_t>(compared);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') continue;
    if (compared-- == 0) return i;
  }
  return bytes.size();
}

}  // namespace

int verify_command(const VerifyOptions& options, CaptureInput& in, std::ostream& out, std::ostream& err) {
  using std::chrono::milliseconds;
  // After a difference that damage may explain, the bytes that follow it
  // are waited for this long at most, and this many at most, to name it.
  constexpr milliseconds kDamageWait{30};
  constexpr std::size_t kDamageBytes = 512;
  Progress progress(err, options.progress);
  // The lines asked for are the total the capture is checked against.
  if (options.lines) progress.set_total(*options.lines);
  Verifier verifier(options.mode);
  const bool raw = options.mode == VerifyMode::kRaw;
  CaptureCursor cursor;
  cursor.synced = !options.sync;
  std::string detail, damage;
  CaptureInput::Got got = CaptureInput::Got::kEnd;
  for (;;) {
    std::string_view bytes;
    got = in.read(bytes, options.idle, options.stop);
    if (got != CaptureInput::Got::kBytes) break;
    if (!cursor.synced) {
      bytes = skip_to_banner(cursor, bytes);
      if (!cursor.synced) continue;
    }
    bool enough = false;
    if (options.lines) {
      // Only up to the LF that ends the last line asked for: the check ends
      // there, whatever follows.
      std::uint64_t left = *options.lines - verifier.lines_checked();
      for (std::size_t at = 0; left > 0;) {
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
        if (--left == 0) {
          bytes = bytes.substr(0, at);
          enough = true;
        }
      }
    }
    const std::uint64_t compared_before = verifier.bytes_checked();
    const bool same = verifier.feed(bytes);
    progress.update(verifier.lines_checked());
    if (!same) {
      const VerifyResult result = verifier.result();
      const std::size_t index = capture_index(bytes, result.bytes_checked - compared_before, raw);
      const std::uint64_t offset = cursor.offset + index;
      std::string after(bytes.substr(index));
      if (damage_needs_more(*result.difference, result.lines_checked)) {
        const auto until = std::chrono::steady_clock::now() + kDamageWait;
        while (after.size() < kDamageBytes) {
          const auto left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
          if (left <= milliseconds{0}) break;
          std::string_view more;
          if (in.read(more, left, options.stop) != CaptureInput::Got::kBytes) break;
          after.append(more);
        }
      }
      damage = name_damage(*result.difference, result.lines_checked, after, offset, raw);
      detail = "  byte offset " + std::to_string(offset) + " in the capture\n" + damage;
      break;
    }
    cursor.offset += bytes.size();
    if (enough) break;
  }
  progress.finish();
  if (options.sync && cursor.synced && cursor.skipped > 0) {
    err << "thrice: note: " << options.input_name << ": --sync skipped " << cursor.skipped
        << (cursor.skipped == 1 ? " byte" : " bytes") << " before the banner\n";
  }
  if (got == CaptureInput::Got::kStopped && !verifier.result().difference) {
    return report_outside_stop(err, options.input_name, std::to_string(verifier.lines_checked()) + " matching lines");
  }
  if (got == CaptureInput::Got::kFailed) {
    err << "thrice: " << options.input_name << ": " << in.failure() << "\n";
    return 2;
  }
  if (!cursor.synced && got != CaptureInput::Got::kStopped) {
    err << "thrice: " << options.input_name << ": --sync found no banner (\"" << escape_bytes(banner_text())
        << "\") in " << cursor.skipped + cursor.sync_tail.size() << " bytes\n";
    return 1;
  }
  if (got == CaptureInput::Got::kIdle && !verifier.result().difference) {
    err << "thrice: " << options.input_name << ": no byte for " << seconds_text(*options.idle) << ", the stream stopped: "
        << describe_progress(verifier.result()) << " (byte offset " << cursor.offset << ")\n";
    return 1;
  }
  // Damage named is the hint; the one about 0x00 bytes would only repeat or
  // contradict it.
  return report_verify(verifier, options, out, err, detail, !damage.empty());
}

int verify_command(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  StreamCaptureInput input(in);
  return verify_command(options, input, out, err);
}

int capture_command(const CaptureOptions& options, CaptureInput& in, FdWriter& out, std::ostream& err) {
  std::uint64_t bytes_done = 0;
  std::uint64_t lines_done = 0;
  std::string why;
  CaptureInput::Got got = CaptureInput::Got::kEnd;
  const auto limit_reached = [&] {
    if (options.bytes && bytes_done >= *options.bytes) {
      why = "byte limit (" + std::to_string(*options.bytes) + ")";
    } else if (options.lines && lines_done >= *options.lines) {
      why = "line limit (" + lines_phrase(*options.lines) + ")";
    }
    return !why.empty();
  };
  while (!limit_reached()) {
    std::string_view piece;
    got = in.read(piece, options.idle, options.stop);
    if (got != CaptureInput::Got::kBytes) break;
    if (options.bytes) piece = piece.substr(0, std::min<std::uint64_t>(piece.size(), *options.bytes - bytes_done));
    if (options.lines) {
      // Up to the LF that reaches the limit, and not a byte more.
      std::uint64_t left = *options.lines - lines_done;
      for (std::size_t at = 0; left > 0;) {
        const std::size_t lf = piece.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
        if (--left == 0) piece = piece.substr(0, at);
      }
    }
    lines_done += count_line_feeds(piece);
    bytes_done += piece.size();
    out.buffer().append(piece);
    if (!out.flush()) break;
  }
  out.flush();
  const std::string counts =
      std::to_string(bytes_done) + (bytes_done == 1 ? " byte" : " bytes") + " and " + lines_phrase(lines_done);
  if (out.broken()) {
    if (out.pipe_closed() && out.fd() == STDOUT_FILENO) return 0;
    err << "thrice: " << options.output_name << ": " << out.error() << "\n";
    return 1;
  }
  switch (got) {
    case CaptureInput::Got::kFailed:
      err << "thrice: " << options.input_name << ": " << in.failure() << " after " << counts << "\n";
      return 2;
    case CaptureInput::Got::kStopped: return report_outside_stop(err, "capture", counts);
    case CaptureInput::Got::kIdle: why = "no byte for " + seconds_text(*options.idle); break;
    case CaptureInput::Got::kEnd:
      if (why.empty()) why = "end of " + options.input_name;
      break;
    case CaptureInput::Got::kBytes: break;
  }
  err << "thrice: capture stopped: " << why << " after " << counts << "\n";
  return 0;
}

int export_command(const ExportOptions& options, std::span<const std::uint8_t> memory, std::ostream& out,
                   std::ostream& err) {
  // add_export_command asks the same before it opens the file; asking again covers a caller that
  // did not.
  if (const std::string why = export_problem(options, memory); !why.empty()) {
    err << "thrice: export: " << why << "\n";
    return 2;
  }
  write_export(options.format, options.width, memory, out);
  out.flush();
  if (!out) {
    if (reader_gone(out)) return 0;
    err << "thrice: " << options.output_name << ": " << stream_failure(out, true) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace thrice
