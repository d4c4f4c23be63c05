/*
 * Turns the text of a memory image back into bytes, taking it line by line and choosing each step
 * from how the line starts or what it equals. The vmem, coe and mif readers send entries through
 * parse_hex to put_entry, which grows the vector as needed, so addresses the text skips read as
 * zero; the Intel HEX reader places single bytes itself. The checks record a failure and let
 * parsing go on, so the returned vector may come from text that has already failed the test.
 */
#include "support/memory_images.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/files.h"
#include "thrice/bytes.h"

namespace thrice::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits at LF and drops it; a CR before it stays in the line and counts towards its length.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Stores entry `value` of `width` bits at entry index `index`, big-endian.
void put_entry(Bytes& memory, std::size_t index, std::uint32_t value, unsigned width) {
  const std::size_t bytes = width / 8;
  // Only ever grows, so entries may arrive in any order: width 32 and index 3 need 16 bytes and
  // fill 12 to 15.
  if (memory.size() < (index + 1) * bytes) memory.resize((index + 1) * bytes);
  store_be(&memory[index * bytes], bytes, value);
}

// stoul stops at the first character that is no hex digit, so the count it used exposes trailing
// junk: "12G4" uses 2 of 4.
std::uint32_t parse_hex(const std::string& digits) {
  std::size_t used = 0;
  const unsigned long v = std::stoul(digits, &used, 16);
  EXPECT_EQ(used, digits.size()) << digits;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Bytes read_vmem(const std::string& text, unsigned width) {
  Bytes memory;
  std::size_t index = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line.starts_with("//")) continue;
    if (line[0] == '@') {
      // The address counts entries, not bytes: @10 at width 32 sets index 16, which is byte 64.
      index = parse_hex(line.substr(1));
      continue;
    }
    EXPECT_EQ(line.size(), width / 4) << line;
    put_entry(memory, index++, parse_hex(line), width);
  }
  return memory;
}

Bytes read_coe(const std::string& text, unsigned width) {
  Bytes memory;
  bool in_vector = false, ended = false;
  std::size_t index = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line.starts_with(";")) continue;
    if (line == "memory_initialization_radix=16;") continue;
    if (line == "memory_initialization_vector=") {
      in_vector = true;
      continue;
    }
    EXPECT_TRUE(in_vector && !ended) << line;
    const char end = line.back();
    EXPECT_TRUE(end == ',' || end == ';') << line;
    ended = end == ';';
    const std::string digits = line.substr(0, line.size() - 1);
    EXPECT_EQ(digits.size(), width / 4) << line;
    put_entry(memory, index++, parse_hex(digits), width);
  }
  EXPECT_TRUE(ended);
  return memory;
}

Bytes read_mif(const std::string& text, unsigned width) {
  Bytes memory;
  std::size_t depth = 0, entries = 0;
  bool in_content = false, ended = false, width_seen = false;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line.starts_with("--")) continue;
    if (line.starts_with("WIDTH=")) {
      EXPECT_EQ(line, "WIDTH=" + std::to_string(width) + ";");
      width_seen = true;
    } else if (line.starts_with("DEPTH=")) {
      depth = std::stoul(line.substr(6));
    } else if (line == "ADDRESS_RADIX=HEX;" || line == "DATA_RADIX=HEX;") {
    } else if (line == "CONTENT BEGIN") {
      in_content = true;
    } else if (line == "END;") {
      ended = true;
    } else {
      EXPECT_TRUE(in_content && !ended) << line;
      const std::size_t colon = line.find(" : ");
      if (colon == std::string::npos) {
        ADD_FAILURE() << "no ' : ' in " << line;
        continue;
      }
      EXPECT_EQ(line.back(), ';');
      // In "  0010 : DEADBEEF;" the separator is found at 6, after two characters of indent and
      // four of address; the data is then 18 - 6 - 4 = 8 digits, without the semicolon.
      const std::string address = line.substr(2, colon - 2);
      const std::string data =
          line.substr(colon + 3, line.size() - colon - 4);
      EXPECT_EQ(data.size(), width / 4) << line;
      put_entry(memory, parse_hex(address), parse_hex(data), width);
      ++entries;
    }
  }
  EXPECT_TRUE(width_seen && ended);
  // DEPTH is held against the entry lines read, so a repeated address counts twice.
  EXPECT_EQ(entries, depth);
  return memory;
}

Bytes read_ihex(const std::string& text) {
  Bytes memory;
  std::uint32_t base = 0;
  bool eof = false;
  for (const std::string& line : lines_of(text)) {
    EXPECT_FALSE(eof) << "record after the end-of-file record";
    EXPECT_EQ(line[0], ':');
    Bytes record;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      record.push_back(static_cast<std::uint8_t>(parse_hex(line.substr(i, 2))));
    }
    // The eight-bit sum wraps, and the checksum byte brings it to zero: :00000001FF adds up to
    // 0x100, which leaves 0.
    std::uint8_t sum = 0;
    for (std::uint8_t b : record) sum += b;
    EXPECT_EQ(sum, 0) << "checksum of " << line;
    const std::size_t length = record[0];
    // Besides the data a record has five bytes: length, two of address, type and checksum.
    EXPECT_EQ(record.size(), length + 5) << line;
    const std::uint32_t address = test::be16(record, 1);
    switch (record[3]) {
      case 0x00:
        EXPECT_LE(length, 16u);
        for (std::size_t i = 0; i < length; ++i) {
          const std::size_t at = base + address + i;
          if (memory.size() <= at) memory.resize(at + 1);
          memory[at] = record[4 + i];
        }
        break;
      case 0x01: eof = true; break;
      // Sets address bits 16 to 31 for the data records that follow: 0x0001 gives base 0x10000.
      case 0x04: base = std::uint32_t{test::be16(record, 4)} << 16; break;
      default: ADD_FAILURE() << "unexpected record " << line;
    }
  }
  EXPECT_TRUE(eof);
  return memory;
}

}  // namespace thrice::test
