#include "thrice/expect.h"

#include <cstring>

#include "host_ports.h"
#include "render/number_line.h"
#include "boot/ports.h"

namespace thrice {
namespace {

// The text main writes first.
constexpr char kBanner[] = "Mult by 3\r\n";

// Output goes out in blocks of about this size.
constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::optional<StreamFormat> parse_stream_format(std::string_view name) {
  if (name == "text") return StreamFormat::kText;
  if (name == "raw") return StreamFormat::kRaw;
  if (name == "escaped") return StreamFormat::kEscaped;
  return std::nullopt;
}

std::string escape_bytes(std::string_view bytes, bool keep_newlines) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x00: out += "\\0"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '\n':
        if (keep_newlines) {
          out += '\n';
        } else {
          out += "\\n";
        }
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          out += c;
        } else {
          out += "\\x";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xF];
        }
    }
  }
  return out;
}

void append_formatted(StreamFormat format, std::string_view bytes,
                      std::string& out) {
  switch (format) {
    case StreamFormat::kRaw:
      out.append(bytes);
      return;
    case StreamFormat::kText:
      while (!bytes.empty()) {
        const void* nul = std::memchr(bytes.data(), 0, bytes.size());
        const std::size_t run =
            nul ? static_cast<const char*>(nul) - bytes.data() : bytes.size();
        out.append(bytes.substr(0, run));
        bytes.remove_prefix(nul ? run + 1 : run);
      }
      return;
    case StreamFormat::kEscaped:
      out += escape_bytes(bytes, true);
      return;
  }
}

std::string render_number_line(std::uint32_t value) {
  std::string out;
  MsgPortCapture capture(out);
  print_number_line(value);
  return out;
}

void ExpectedStream::emit_step(std::string& out) {
  MsgPortCapture capture(out);
  if (!banner_done_) {
    msg_puts(kBanner);
    banner_done_ = true;
    return;
  }
  print_number_line(value_);
  value_ = value_ + 2 * value_;  // n <- 3n modulo 2^32, as main computes it
}

void ExpectedStream::next_line(std::string& out) {
  std::size_t search_from = out.size();
  out += pending_;
  pending_.clear();
  for (;;) {
    const std::size_t lf = out.find('\n', search_from);
    if (lf != std::string::npos) {
      pending_.assign(out, lf + 1);
      out.resize(lf + 1);
      ++lines_done_;
      return;
    }
    search_from = out.size();
    emit_step(out);
  }
}

int expect_command(const ExpectOptions& options, std::ostream& out,
                   std::ostream& err) {
  Progress progress(err, options.progress);
  ExpectedStream stream;
  std::string block;
  std::string line;
  block.reserve(kFlushBytes + 1024);

  const auto flush = [&]() {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    block.clear();
    return static_cast<bool>(out);
  };

  for (std::uint64_t done = 0; !options.lines || done < *options.lines;) {
    if (options.format == StreamFormat::kRaw) {
      stream.next_line(block);
    } else {
      line.clear();
      stream.next_line(line);
      append_formatted(options.format, line, block);
    }
    ++done;
    if (block.size() >= kFlushBytes) {
      if (!flush()) break;
      progress.update(done);
    }
  }
  if (out && !block.empty()) flush();
  if (out) out.flush();
  progress.finish();
  if (!out) {
    err << "thrice: output: write failed\n";
    return 1;
  }
  return 0;
}

}  // namespace thrice
