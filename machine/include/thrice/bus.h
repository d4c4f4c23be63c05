// The board's bus: RAM, the two ports and the holes between them. The bus
// owns the memory map; the processor only asks it for bytes and learns
// whether an access succeeded, hit a port, or found nothing there.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "thrice/board.h"

namespace thrice {

enum class Port : std::uint8_t { Message, Console };

// What a bus access reached.
enum class BusResult : std::uint8_t {
  Ram,    // done, in RAM
  Port,   // done: a byte for a port (see the port out-parameter)
  Fault,  // nothing there, or a device that does not take this access
};

// The kinds of access a device may accept, as a bit set.
enum AccessKind : std::uint8_t {
  kFetch = 1 << 0,
  kLoad = 1 << 1,
  kStoreByte = 1 << 2,
  kStoreWide = 1 << 3,  // halfword, word and partial-word stores
};

struct Device {
  Port port;
  std::uint32_t address;  // one byte wide
  std::uint8_t accepts;   // AccessKind bits
};

class Bus {
 public:
  // The write-only byte ports: a byte store reaches them, nothing else does.
  static constexpr std::array<Device, 2> kDevices = {
      Device{Port::Message, board::kMsgPort, kStoreByte},
      Device{Port::Console, board::kConsolePort, kStoreByte},
  };

  // True when every byte of [address, address + length) is plain RAM.
  static constexpr bool is_ram(std::uint32_t address, std::uint32_t length) {
    if (address >= board::kRamEnd || length > board::kRamEnd - address) return false;
    for (const Device& d : kDevices) {
      if (d.address >= address && d.address - address < length) return false;
    }
    return true;
  }

  // Reads `length` bytes for a fetch or load; fails unless all are RAM.
  BusResult read(std::uint32_t address, std::uint8_t* out, std::uint32_t length) const {
    if (!is_ram(address, length)) return BusResult::Fault;
    for (std::uint32_t i = 0; i < length; ++i) out[i] = ram_[address + i];
    return BusResult::Ram;
  }

  // An aligned big-endian word from RAM, for instruction fetch.
  BusResult fetch(std::uint32_t address, std::uint32_t& word) const {
    if (!is_ram(address, 4)) return BusResult::Fault;
    word = static_cast<std::uint32_t>(ram_[address]) << 24 | static_cast<std::uint32_t>(ram_[address + 1]) << 16 |
           static_cast<std::uint32_t>(ram_[address + 2]) << 8 | ram_[address + 3];
    return BusResult::Ram;
  }

  // Writes `length` bytes for a store of the given kind. A single byte at
  // a device that accepts that kind goes to the device (`port` says which)
  // and not to RAM. The kind, not the length, decides: an SWR or SWL that
  // happens to write one byte is still a wide store.
  BusResult write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length, AccessKind kind,
                  Port& port) {
    if (is_ram(address, length)) {
      for (std::uint32_t i = 0; i < length; ++i) ram_[address + i] = bytes[i];
      return BusResult::Ram;
    }
    for (const Device& d : kDevices) {
      if (length == 1 && d.address == address && (d.accepts & kind)) {
        port = d.port;
        return BusResult::Port;
      }
    }
    return BusResult::Fault;
  }

  // Direct access for loaders and debuggers: RAM only, never a port.
  bool poke(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > board::kRamEnd || !is_ram(address, static_cast<std::uint32_t>(bytes.size()))) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) ram_[address + i] = bytes[i];
    return true;
  }
  // The RAM bytes themselves, for code translated to the host, which makes
  // the same checks as read and write before it touches them.
  std::uint8_t* ram() { return ram_.data(); }

  bool peek(std::uint32_t address, std::span<std::uint8_t> out) const {
    if (out.size() > board::kRamEnd) return false;
    return read(address, out.data(), static_cast<std::uint32_t>(out.size())) == BusResult::Ram;
  }

 private:
  std::array<std::uint8_t, board::kRamEnd> ram_{};
};

}  // namespace thrice
