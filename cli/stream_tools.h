// The bodies of `thrice expect`, `thrice verify` and `thrice export`: the
// tool's words around the tools library's streams, checks and formats.
#pragma once

#include <atomic>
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

struct VerifyOptions {
  VerifyMode mode = VerifyMode::kText;
  std::string input_name = "-";  // names the capture in messages
  // The capture must hold at least this many whole lines (the banner is
  // line 1); without it, at least one whole number line.
  std::optional<std::uint64_t> lines;
  bool progress = false;  // a progress line on `err`
  const std::atomic<bool>* stop = nullptr;  // set: end early, as after Ctrl-C
  bool on_board = false;  // the stream is the board's own (--board), not a capture
};

// The report for a result: one line for a pass ("NAME: ok, ..."); for a
// failure, "thrice: NAME: ..." and indented detail lines. A hint follows a
// raw-mode difference in a capture that holds no 0x00 byte.
std::string describe(const VerifyResult& result, std::string_view input_name, const VerifyOptions& options = {},
                     bool capture_has_nul = true);

// Whether a result with no difference passes: it holds options.lines whole
// lines, or without --lines at least one whole number line.
bool verify_passes(const VerifyResult& result, const VerifyOptions& options);

// The status and report of a finished check: 0 and the pass line on `out`,
// or 1 (a difference, too few lines) or 2 (nothing to check) and the report
// on `err`.
int report_verify(const Verifier& verifier, const VerifyOptions& options, std::ostream& out, std::ostream& err);

// `thrice verify`: reads the capture from `in` until its end or the first
// difference and reports as report_verify does; a read error returns 2,
// and a stop 130 or 143, with the lines that matched so far.
int verify_command(const VerifyOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// `thrice export` once the memory is loaded: checks the options, writes the
// file to `out`. Returns 0, 2 for a width the format does not take or
// nothing to export, 1 when `out` fails; errors go to `err`.
int export_command(const ExportOptions& options, std::span<const std::uint8_t> memory, std::ostream& out,
                   std::ostream& err);

}  // namespace thrice
