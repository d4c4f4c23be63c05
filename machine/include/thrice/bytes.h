// Big-endian byte order, the board's and the ELF file's: values assembled
// from and spread into bytes with shifts, never by host pointer casts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace thrice {

// The big-endian value of `length` bytes (at most 4), right-aligned.
constexpr std::uint32_t load_be(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) value = value << 8 | bytes[i];
  return value;
}

constexpr std::uint32_t load_be32(const std::uint8_t* bytes) { return load_be(bytes, 4); }
constexpr std::uint16_t load_be16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(load_be(bytes, 2)); }

// The low `length` bytes of `value` (at most 4), most significant first.
constexpr void store_be(std::uint8_t* bytes, std::size_t length, std::uint32_t value) {
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * (length - 1 - i)));
}

constexpr void store_be32(std::uint8_t* bytes, std::uint32_t value) { store_be(bytes, 4, value); }

}  // namespace thrice
