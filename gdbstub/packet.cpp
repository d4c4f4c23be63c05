/*
 * Turns reply text into framed, checksummed packets and incoming bytes back into protocol events,
 * with the escape and hex conversions both directions need. The encoders and parsers are
 * stateless; only PacketReader keeps state, advancing from Idle through Payload and two checksum
 * states and back. A finished payload is handed on still escaped, because the reader never calls
 * unescape_binary. Parsers report bad input as nullopt, while the reader reports a rejected packet
 * as a Malformed event.
 */
#include "packet.h"

#include "thrice/bytes.h"
#include "thrice/hex.h"

namespace thrice::gdb {

namespace {

// Takes either letter case, so 'b' and 'B' both give 11.
std::optional<std::uint8_t> digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

bool needs_escape(char c) {
  return c == kPacketStart || c == kPacketEnd || c == kEscape || c == kRunLength;
}

}  // namespace

std::uint8_t checksum(std::string_view payload) {
  std::uint8_t sum = 0;
  // Plain char may be signed, so each byte is made unsigned before adding; the outer cast keeps
  // the sum modulo 256. "OK" gives 0x4F + 0x4B = 0x9A.
  for (char c : payload) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

std::string frame(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 4);
  out += kPacketStart;
  out += payload;
  out += kPacketEnd;
  // The sum covers the payload as it travels, so escaping has to happen before framing.
  append_hex(out, checksum(payload), 2);
  return out;
}

std::string escape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    if (needs_escape(c)) {
      out += kEscape;
      // For example '#' (0x23) goes out as '}' followed by 0x03.
      out += static_cast<char>(static_cast<std::uint8_t>(c) ^ kEscapeXor);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != kEscape) {
      out += data[i];
      continue;
    }
    // Steps onto the escaped byte, which is taken whatever it is; the loop's own increment then
    // moves past it.
    if (++i == data.size()) return std::nullopt;
    out += static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ kEscapeXor);
  }
  return out;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) append_hex(out, b, 2);
  return out;
}

std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = digit_value(text[i]);
    const auto low = digit_value(text[i + 1]);
    if (!high || !low) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return out;
}

std::string hex_u32(std::uint32_t value) {
  std::uint8_t bytes[4];
  store_be32(bytes, value);
  return to_hex(bytes);
}

std::string hex_number(std::uint64_t value) {
  std::string out;
  append_hex(out, value, hex_digit_count(value));
  return out;
}

std::optional<std::uint64_t> parse_hex(std::string_view text) {
  // Sixteen digits fill 64 bits exactly, so the shifts below cannot push out a significant digit.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = digit_value(c);
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

// The state lives in members, so a packet may be split across calls at any byte.
void PacketReader::feed(std::string_view bytes, std::vector<Event>& events) {
  for (char c : bytes) feed_byte(c, events);
}

void PacketReader::feed_byte(char byte, std::vector<Event>& events) {
  // Resets everything a previous packet left, or its overlong or bad-digit mark would condemn the
  // new one.
  const auto start_packet = [this] {
    state_ = State::Payload;
    payload_.clear();
    overlong_ = false;
    sum_ = 0;
    received_ = 0;
    checksum_valid_ = true;
  };

  switch (state_) {
    case State::Idle:
      switch (byte) {
        case kPacketStart: start_packet(); break;
        case kInterrupt: events.push_back({Event::Kind::Interrupt, {}}); break;
        case kAck: events.push_back({Event::Kind::Ack, {}}); break;
        case kNack: events.push_back({Event::Kind::Nack, {}}); break;
        default: break;  // line noise between packets
      }
      return;

    case State::Payload:
      if (byte == kPacketEnd) {
        state_ = State::Checksum1;
      } else if (byte == kPacketStart) {
        start_packet();  // the sender gave up on the partial packet
      } else {
        // Sums the bytes as received, escapes included, matching what checksum() computes over an
        // escaped payload.
        sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(byte));
        // Past the bound the bytes are only counted into the checksum, so
        // an overlong packet costs no memory and is still dropped whole.
        if (payload_.size() < kMaxPayload) {
          payload_ += byte;
        } else {
          overlong_ = true;
        }
      }
      return;

    case State::Checksum1:
    case State::Checksum2: {
      // Here the payload had already ended, so the abandoned packet is reported, unlike a restart
      // within the payload.
      if (byte == kPacketStart) {
        events.push_back({Event::Kind::Malformed, {}});
        start_packet();
        return;
      }
      const auto digit = digit_value(byte);
      // A bad digit still uses up its place: the verdict waits for the second character, which is
      // therefore not read as an Ack or Nack.
      if (!digit) checksum_valid_ = false;
      received_ = static_cast<std::uint8_t>(received_ << 4 | digit.value_or(0));
      if (state_ == State::Checksum1) {
        state_ = State::Checksum2;
        return;
      }
      state_ = State::Idle;
      if (overlong_ || !checksum_valid_ || received_ != sum_) {
        events.push_back({Event::Kind::Malformed, {}});
      } else {
        events.push_back({Event::Kind::Packet, std::move(payload_)});
      }
      // Drops a rejected payload, and gives the string a known state after a move.
      payload_.clear();
      return;
    }
  }
}

}  // namespace thrice::gdb
