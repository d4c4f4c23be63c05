// The bodies of `thrice expect`, `thrice verify` and `thrice export`: the
// tool's words around the tools library's streams, checks and formats.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

#include "fd_io.h"
#include "thrice/expect.h"
#include "thrice/export.h"
#include "thrice/verify.h"

namespace thrice {

// The format `run`, `expect` and `verify` use when --format is not given.
inline constexpr std::string_view kDefaultFormatName = "text";

// Why writing to or reading from `stream` failed: the system's reason when
// it runs over an FdStreamBuf, else a plain "write failed" or "read failed".
std::string stream_failure(const std::ios& stream, bool writing);
// True when the write failed because nothing reads the pipe any more.
bool reader_gone(const std::ios& stream);

struct ExpectOptions {
  std::optional<std::uint64_t> lines;  // none: write without end
  StreamFormat format = StreamFormat::kText;
  std::string output_name = "stdout";  // names the output in messages
  bool progress = false;               // a progress line on `err`
  const std::atomic<bool>* stop = nullptr;  // set: end early, as after Ctrl-C
};

// `thrice expect`: writes the first options.lines lines of the stream to
// `out`. Returns 0, also when the reader of a pipe goes away, 1 when `out`
// fails (reported on `err`), or 130 or 143 when told to stop.
int expect_command(const ExpectOptions& options, std::ostream& out, std::ostream& err);

// Where a capture's bytes come from, as they arrive.
class CaptureInput {
 public:
  enum class Got { kBytes, kEnd, kIdle, kFailed, kStopped };
  virtual ~CaptureInput() = default;
  // Waits for bytes, at most `idle` when one is given, and hands over all
  // that have arrived (a view valid until the next call). kIdle: none came
  // in that time; kStopped: `stop` was set while waiting.
  virtual Got read(std::string_view& bytes, std::optional<std::chrono::milliseconds> idle,
                   const std::atomic<bool>* stop) = 0;
  // The reason after kFailed.
  virtual std::string failure() const = 0;
};

// A file descriptor: a file, a pipe, a terminal or a serial device. Each
// read takes what is there, so a check keeps pace with a slow stream.
class FdCaptureInput final : public CaptureInput {
 public:
  explicit FdCaptureInput(int fd) : fd_(fd) {}
  Got read(std::string_view& bytes, std::optional<std::chrono::milliseconds> idle,
           const std::atomic<bool>* stop) override;
  std::string failure() const override;

 private:
  int fd_;
  int error_ = 0;
  char block_[1 << 16];
};

// A stream, for tests: it never idles.
class StreamCaptureInput final : public CaptureInput {
 public:
  explicit StreamCaptureInput(std::istream& in) : in_(in) {}
  Got read(std::string_view& bytes, std::optional<std::chrono::milliseconds> idle,
           const std::atomic<bool>* stop) override;
  std::string failure() const override;

 private:
  std::istream& in_;
  char block_[1 << 16];
};

struct VerifyOptions {
  VerifyMode mode = VerifyMode::kText;
  std::string input_name = "-";  // names the capture in messages
  // The capture must hold at least this many whole lines (the banner is
  // line 1); without it, at least one whole number line.
  std::optional<std::uint64_t> lines;
  bool progress = false;  // a progress line on `err`
  const std::atomic<bool>* stop = nullptr;  // set: end early, as after Ctrl-C
  bool on_board = false;  // the stream is the board's own (--board), not a capture
  // A capture with no byte for this long ends the check, as a failure.
  std::optional<std::chrono::milliseconds> idle;
  // Skip the capture's bytes before the first banner (power-up garbage).
  bool sync = false;
};

// The report for a result: one line for a pass ("NAME: ok, ..."); for a
// failure, "thrice: NAME: ..." and indented detail lines. A hint follows a
// raw-mode difference in a capture that holds no 0x00 byte.
// `detail` holds more lines for a difference ("  ...\n" each): where it
// is in the capture, and the damage it looks like.
std::string describe(const VerifyResult& result, std::string_view input_name, const VerifyOptions& options = {},
                     bool capture_has_nul = true, const std::string& detail = "");

// "12 lines match, then the first 5 bytes of line 13"
std::string describe_progress(const VerifyResult& result);

// Whether a result with no difference passes: it holds options.lines whole
// lines, or without --lines at least one whole number line.
bool verify_passes(const VerifyResult& result, const VerifyOptions& options);

// The status and report of a finished check: 0 and the pass line on `out`,
// or 1 (a difference, too few lines) or 2 (nothing to check) and the report
// on `err`.
// `detail` as for describe(); `no_hint` leaves out the hint about 0x00 bytes.
int report_verify(const Verifier& verifier, const VerifyOptions& options, std::ostream& out, std::ostream& err,
                  const std::string& detail = "", bool no_hint = false);

// `thrice verify`: reads the capture from `in` as it arrives until its end,
// the first difference or the lines asked for, and reports as
// report_verify does; an idle limit passed returns 1 with one line saying
// where the stream stopped, a read error 2, and a stop 130 or 143, with the
// lines that matched so far.
int verify_command(const VerifyOptions& options, CaptureInput& in, std::ostream& out, std::ostream& err);
int verify_command(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// "2 s", "0.25 s": an idle limit as the reports give it.
std::string seconds_text(std::chrono::milliseconds time);

struct CaptureOptions {
  std::optional<std::uint64_t> lines;  // stop after this many LF bytes
  std::optional<std::uint64_t> bytes;  // stop after this many bytes
  std::optional<std::chrono::milliseconds> idle;  // stop after this long with no byte
  std::string input_name = "stdin";
  std::string output_name = "stdout";
  const std::atomic<bool>* stop = nullptr;
};

// `thrice capture`: copies `in` to `out` byte for byte as it arrives, each
// piece written at once, until the end of the input or a limit; the stop
// line on `err` says why it ended. Returns 0, 1 when `out` fails, 2 when
// `in` cannot be read, 130 or 143 when told to stop.
int capture_command(const CaptureOptions& options, CaptureInput& in, FdWriter& out, std::ostream& err);

// `thrice export` once the memory is loaded: checks the options, writes the
// file to `out`. Returns 0, 2 for a width the format does not take or
// nothing to export, 1 when `out` fails; errors go to `err`.
int export_command(const ExportOptions& options, std::span<const std::uint8_t> memory, std::ostream& out,
                   std::ostream& err);

}  // namespace thrice
