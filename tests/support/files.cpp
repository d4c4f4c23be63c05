/*
 * Moves whole files between disk and memory and reads or patches big-endian fields in their
 * contents. The string and byte-vector forms share one implementation each, reached by converting
 * the data or viewing it as another byte type. Field accesses pass through a single bounds check
 * before memory is touched.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "thrice/bytes.h"

namespace thrice::test {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, so a missing file looks the same as an
  // empty one.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
  const std::string bytes = read_file(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write error that shows up only then still reaches the check
  // below.
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

void check_field(std::size_t size, std::size_t at, std::size_t length) {
  // Testing `at` first keeps the subtraction from wrapping, and no sum can overflow. With 10
  // bytes, a 4-byte field fits at 6 but not at 8, where 2 remain.
  if (at > size || size - at < length) {
    throw std::out_of_range("a " + std::to_string(8 * length) + "-bit field at byte " + std::to_string(at) +
                            " runs past the end of " + std::to_string(size) + " bytes");
  }
}

std::span<const std::uint8_t> unsigned_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
  check_field(bytes.size(), at, 2);
  return load_be16(bytes.data() + at);
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  check_field(bytes.size(), at, 4);
  return load_be32(bytes.data() + at);
}

std::uint16_t be16(std::string_view bytes, std::size_t at) { return be16(unsigned_bytes(bytes), at); }

std::uint32_t be32(std::string_view bytes, std::size_t at) { return be32(unsigned_bytes(bytes), at); }

void put_be32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  check_field(bytes.size(), at, 4);
  store_be32(bytes.data() + at, value);
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // The span aliases the string's own storage, so the store changes the caller's string.
  put_be32(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), at, value);
}

}  // namespace thrice::test
