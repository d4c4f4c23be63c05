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

// The memory map as tables, built once at compile time.
namespace bus_map {

// The write-only byte ports, at the board's addresses (board.h): a byte
// store reaches them, nothing else does.
inline constexpr std::array<Device, 2> kDevices = {
    Device{Port::Message, board::kMsgPort, kStoreByte},
    Device{Port::Console, board::kConsolePort, kStoreByte},
};

// What a page of the address space holds.
enum class Page : std::uint8_t {
  Ram,     // every byte plain RAM
  Device,  // a port is among its bytes; the rest is RAM or nothing
  None,    // nothing at all
};
inline constexpr unsigned kPageBits = 4;
inline constexpr std::uint32_t kPageSize = 1u << kPageBits;
inline constexpr std::uint32_t kSpace = 0x10000;  // the 64 KiB the bus decodes
static_assert(board::kRamEnd % kPageSize == 0 && board::kRamEnd <= kSpace);

constexpr std::array<Page, kSpace / kPageSize> make_page_map() {
  std::array<Page, kSpace / kPageSize> map{};
  for (std::uint32_t p = 0; p < map.size(); ++p) map[p] = p * kPageSize < board::kRamEnd ? Page::Ram : Page::None;
  for (const Device& d : kDevices) map[d.address >> kPageBits] = Page::Device;
  return map;
}
inline constexpr std::array<Page, kSpace / kPageSize> kPageMap = make_page_map();

}  // namespace bus_map

class Bus {
 public:
  static constexpr const std::array<Device, 2>& kDevices = bus_map::kDevices;
  using Page = bus_map::Page;
  static constexpr unsigned kPageBits = bus_map::kPageBits;
  static constexpr std::uint32_t kPageSize = bus_map::kPageSize;
  static constexpr std::uint32_t kSpace = bus_map::kSpace;

  static constexpr Page page(std::uint32_t address) {
    return address < kSpace ? bus_map::kPageMap[address >> kPageBits] : Page::None;
  }

  // True when every byte of [address, address + length) is plain RAM. An
  // access within one RAM page (nearly every one) takes one look at the
  // map; below the end of RAM any other page holds a port.
  static constexpr bool is_ram(std::uint32_t address, std::uint32_t length) {
    if (address >= board::kRamEnd || length > board::kRamEnd - address) return false;
    if (length == 0) return true;
    const std::uint32_t first = address >> kPageBits;
    if (first == (address + length - 1) >> kPageBits && bus_map::kPageMap[first] == Page::Ram) [[likely]] {
      return true;
    }
    return spans_ram(address, length);
  }

  // The device at this address that takes a store of this kind, if any.
  static constexpr const Device* store_device(std::uint32_t address, AccessKind kind) {
    if (page(address) != Page::Device) return nullptr;
    for (const Device& d : kDevices) {
      if (d.address == address && (d.accepts & kind)) return &d;
    }
    return nullptr;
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
    // A port byte is never RAM, so the port is looked for first: a byte
    // store (to a port, as often as not) takes one look at the map.
    if (length == 1) {
      if (const Device* d = store_device(address, kind)) {
        port = d->port;
        return BusResult::Port;
      }
    }
    if (!is_ram(address, length)) return BusResult::Fault;
    for (std::uint32_t i = 0; i < length; ++i) ram_[address + i] = bytes[i];
    return BusResult::Ram;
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
  // is_ram across pages, or in a page that holds a port; the range lies
  // below the end of RAM.
  static constexpr bool spans_ram(std::uint32_t address, std::uint32_t length) {
    const std::uint32_t last = (address + length - 1) >> kPageBits;
    for (std::uint32_t p = address >> kPageBits; p <= last; ++p) {
      if (bus_map::kPageMap[p] != Page::Ram) return device_free(address, length);
    }
    return true;
  }
  // No device among the bytes of [address, address + length).
  static constexpr bool device_free(std::uint32_t address, std::uint32_t length) {
    for (const Device& d : kDevices) {
      if (d.address >= address && d.address - address < length) return false;
    }
    return true;
  }

  std::array<std::uint8_t, board::kRamEnd> ram_{};
};

}  // namespace thrice
