// The remote serial protocol's framing: "$payload#cs" packets with a
// modulo-256 checksum, '+'/'-' acknowledgements, the 0x03 interrupt byte,
// the '}' escape of binary data and the hex encodings of numbers and bytes.
// Everything about bytes on the wire lives here; the stub only sees whole
// payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace thrice::gdb {

// The largest payload the stub accepts, and advertises as PacketSize.
inline constexpr std::size_t kMaxPayload = 4096;

inline constexpr char kPacketStart = '$';
inline constexpr char kPacketEnd = '#';
inline constexpr char kAck = '+';
inline constexpr char kNack = '-';
inline constexpr char kEscape = '}';
inline constexpr char kRunLength = '*';
inline constexpr char kInterrupt = 0x03;
inline constexpr std::uint8_t kEscapeXor = 0x20;

std::uint8_t checksum(std::string_view payload);

// "$payload#cs". The payload must already be escaped where it carries
// binary data; replies never use run-length encoding.
std::string frame(std::string_view payload);

// Binary data for a reply or from an X packet: '$', '#', '}' and '*' travel
// as '}' followed by the byte xor 0x20.
std::string escape_binary(std::string_view data);
// nullopt when the data ends in a lone '}'.
std::optional<std::string> unescape_binary(std::string_view data);

// Two lower-case hex digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);
// nullopt unless the text is an even number of hex digits.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);
// A 32-bit value as eight hex digits, most significant byte first, as the
// big-endian target lays it out in memory.
std::string hex_u32(std::uint32_t value);
// A number in as few hex digits as it needs, as addresses are sent.
std::string hex_number(std::uint64_t value);
// A number of 1 to 16 hex digits, as addresses and lengths are sent.
std::optional<std::uint64_t> parse_hex(std::string_view text);

// Splits a byte stream into protocol events. It keeps at most kMaxPayload
// bytes of one packet: a longer one is dropped whole and reported as
// malformed, like a packet with a bad checksum. Bytes outside a packet other
// than '+', '-' and 0x03 are line noise and ignored. A '$' inside a packet
// abandons the partial packet and starts a new one.
class PacketReader {
 public:
  struct Event {
    enum class Kind : std::uint8_t {
      Packet,     // a whole packet with a good checksum; payload holds it
      Malformed,  // a bad checksum or an overlong packet: answer '-'
      Interrupt,  // 0x03 outside a packet
      Ack,
      Nack,       // the peer wants the last reply again
    };
    Kind kind;
    std::string payload;
  };

  // Consumes bytes and appends every event they complete.
  void feed(std::string_view bytes, std::vector<Event>& events);
  // True while a packet has begun but not ended.
  bool in_packet() const { return state_ != State::Idle; }

 private:
  enum class State : std::uint8_t { Idle, Payload, Checksum1, Checksum2 };

  void feed_byte(char byte, std::vector<Event>& events);

  State state_ = State::Idle;
  std::string payload_;
  bool overlong_ = false;
  std::uint8_t sum_ = 0;        // running checksum of the payload
  std::uint8_t received_ = 0;   // the checksum as sent
  bool checksum_valid_ = true;  // both checksum characters were hex digits
};

}  // namespace thrice::gdb
