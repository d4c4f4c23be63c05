/*
 * Carries out the stream commands over streams that the caller opens, and returns their exit
 * status. Expected lines are gathered into blocks and written; a capture is read in blocks and fed
 * to a Verifier, whose result report_verify puts into words, as it also does for a check on the
 * board. Both loops look at the stop flag between blocks. Failed writes share one rule: a reader
 * that went away is no error.
 */
#include "stream_tools.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "signals.h"
#include "thrice/progress.h"

namespace thrice {

namespace {

// Capture bytes are read, and expected bytes written, in blocks of this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

std::string quoted_byte(char c) { return "'" + escape_bytes(std::string_view(&c, 1)) + "'"; }

std::string lines_phrase(std::uint64_t lines) { return std::to_string(lines) + (lines == 1 ? " line" : " lines"); }

// "12 lines match, then the first 5 bytes of line 13"
std::string how_far(const VerifyResult& result) {
  std::string text = lines_phrase(result.lines_checked) + (result.lines_checked == 1 ? " matches" : " match");
  if (result.partial_line_bytes > 0) {
    text += ", then the first " + std::to_string(result.partial_line_bytes) +
            (result.partial_line_bytes == 1 ? " byte" : " bytes") + " of line " +
            std::to_string(result.lines_checked + 1);
  }
  return text;
}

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
                     bool capture_has_nul) {
  const std::string name(input_name);
  std::string text;
  if (const auto& d = result.difference) {
    text = "thrice: " + name + ": line " + std::to_string(d->line) + ", column " + std::to_string(d->column) +
           ": expected " + quoted_byte(d->expected) + ", found " + quoted_byte(d->found) + "\n";
    text += "  expected line " + std::to_string(d->line) + ": \"" + escape_bytes(d->expected_line) + "\"\n";
    text += "  " + lines_phrase(result.lines_checked) + " matched before it\n";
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
  // The order of the cases matters: an empty input would also be too short, but is told as having
  // nothing to check, to match status 2 in report_verify.
  if (result.bytes_checked == 0) return "thrice: " + name + ": no bytes to check\n";
  if (options.lines && result.lines_checked < *options.lines) {
    return "thrice: " + name + ": too short: " + how_far(result) + ", of the " + lines_phrase(*options.lines) +
           " asked for\n";
  }
  // With --lines the count is already settled above; this catches a capture that ends before its
  // first number line is whole.
  if (!verify_passes(result, options)) {
    return "thrice: " + name + ": no whole number line: " + how_far(result) + "\n";
  }
  return name + ": ok, " + how_far(result) + "\n";
}

int report_verify(const Verifier& verifier, const VerifyOptions& options, std::ostream& out, std::ostream& err) {
  const VerifyResult result = verifier.result();
  const std::string report = describe(result, options.input_name, options, verifier.saw_nul());
  if (!result.difference && verify_passes(result, options)) {
    out << report << std::flush;
    return 0;
  }
  err << report << std::flush;
  // A capture with nothing to compare is bad input, not a failed check.
  return result.difference || result.bytes_checked > 0 ? 1 : 2;
}

int verify_command(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  Progress progress(err, options.progress);
  // The lines asked for are the total the capture is checked against.
  if (options.lines) progress.set_total(*options.lines);
  Verifier verifier(options.mode);
  std::vector<char> block(kBlockBytes);
  while (in) {
    // The last read usually comes up short and sets the fail bit, so gcount, not the stream's
    // state, says whether there are bytes to check.
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!verifier.feed(std::string_view(block.data(), got))) break;
    progress.update(verifier.lines_checked());
    if (stop_asked(options.stop)) break;
  }
  progress.finish();
  // A difference already found outranks the stop and is reported below. The stop in turn goes
  // before the read error, as a signal can break off a read.
  if (stop_asked(options.stop) && !verifier.result().difference) {
    return report_outside_stop(err, options.input_name, std::to_string(verifier.lines_checked()) + " matching lines");
  }
  // bad() and not fail(), which the plain end of the capture sets as well.
  if (in.bad()) {
    err << "thrice: " << options.input_name << ": " << stream_failure(in, false) << "\n";
    return 2;
  }
  return report_verify(verifier, options, out, err);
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
