// Whole files in and out, and byte views of strings, for tests that keep
// file contents and port streams as std::string.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace thrice::test {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Replaces the file with the bytes; fails the test when it cannot.
void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A string's bytes as unsigned bytes, for thrice/bytes.h.
inline const std::uint8_t* byte_data(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}
inline std::uint8_t* byte_data(std::string& text) { return reinterpret_cast<std::uint8_t*>(text.data()); }

}  // namespace thrice::test
