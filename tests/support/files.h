// Whole files in and out, and big-endian fields of file contents kept as
// strings or byte vectors.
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

// The big-endian field at byte `at`, read with thrice/bytes.h; throws
// std::out_of_range when it runs past the end.
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint16_t be16(std::string_view bytes, std::size_t at);
std::uint32_t be32(std::string_view bytes, std::size_t at);

// Stores a big-endian word at byte `at`; throws std::out_of_range when it
// runs past the end.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t value);
void put_be32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value);

}  // namespace thrice::test
