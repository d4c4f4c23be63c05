// Readers of the memory-image formats the export command writes (vmem, coe,
// mif, Intel HEX), written from the formats' own rules and strict about
// their layout: a line out of place, a wrong entry width or a bad checksum
// fails the current test. Each returns the memory the image describes,
// entries big-endian, from address 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace thrice::test {

std::vector<std::uint8_t> read_vmem(const std::string& text, unsigned width);
std::vector<std::uint8_t> read_coe(const std::string& text, unsigned width);
std::vector<std::uint8_t> read_mif(const std::string& text, unsigned width);
std::vector<std::uint8_t> read_ihex(const std::string& text);

}  // namespace thrice::test
