// The hand-written SystemVerilog that a core builder copies (the example
// core's package and the testbenches around cores) states the board's
// memory map as localparams of its own; each must say what thrice/board.h
// says. (The generated copies, board_map_pkg.sv and board_map.inc, are the
// test generated_tables'.)
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "thrice/board.h"

namespace thrice {
namespace {

// Every "localparam logic [31:0] NAME = 32'hXXXX_XXXX;" of a SystemVerilog
// text, by name; a name stated twice keeps both values.
std::map<std::string, std::vector<std::uint32_t>> sv_words(const std::string& text) {
  static const std::regex word(R"(localparam\s+logic\s*\[31:0\]\s*(\w+)\s*=\s*32'h([0-9A-Fa-f_]+)\s*;)");
  std::map<std::string, std::vector<std::uint32_t>> out;
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
    std::string digits = (*it)[2].str();
    std::erase(digits, '_');
    out[(*it)[1].str()].push_back(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
  }
  return out;
}

struct MapEntry {
  std::string name;
  std::uint32_t value;
};
const std::vector<MapEntry> kTestbenchMap = {
    {"MSG_PORT", board::kMsgPort},
    {"CONSOLE_PORT", board::kConsolePort},
    {"RAM_END", board::kRamEnd},
};

// "" when `text` states each entry once and as the board does; else what
// is wrong.
std::string map_differences(const std::string& text, const std::vector<MapEntry>& entries) {
  const auto words = sv_words(text);
  std::string out;
  for (const MapEntry& e : entries) {
    const auto it = words.find(e.name);
    if (it == words.end()) {
      out += e.name + " is not stated; ";
    } else if (it->second.size() != 1) {
      out += e.name + " is stated " + std::to_string(it->second.size()) + " times; ";
    } else if (it->second.front() != e.value) {
      out += e.name + " is " + std::to_string(it->second.front()) + ", the board's " + std::to_string(e.value) + "; ";
    }
  }
  return out;
}

TEST(BoardMap, EveryHandWrittenStatementIsTheBoards) {
  struct File {
    const char* path;
    std::vector<MapEntry> entries;
  };
  const File files[] = {
      {"examples/cosim/wiring_tb.sv", kTestbenchMap},
      {"examples/cosim/pipe_tb.sv", kTestbenchMap},
      {"tests/hdl/mips32_exc_tb.sv", kTestbenchMap},
      // The core knows the message port only for the fault that writes its
      // byte twice.
      {"hdl/core/mips1_core_pkg.sv", {{"MSG_PORT_ADDRESS", board::kMsgPort}}},
  };
  for (const File& f : files) {
    const std::string text = test::read_file(test::source_dir() + "/" + f.path);
    ASSERT_FALSE(text.empty()) << f.path;
    EXPECT_EQ(map_differences(text, f.entries), "") << f.path;
  }
}

TEST(BoardMap, AWrongMissingOrRepeatedAddressIsNamed) {
  const std::string good =
      "  localparam logic [31:0] MSG_PORT = 32'h0000_0FF0;\n"
      "  localparam logic [31:0] CONSOLE_PORT = 32'h0000_FFFF;\n"
      "  localparam logic [31:0] RAM_END = 32'h0000_FFF0;\n";
  ASSERT_EQ(map_differences(good, kTestbenchMap), "");
  struct Case {
    std::string text;
    std::string found;
  };
  const Case cases[] = {
      {std::regex_replace(good, std::regex("0FF0"), "0FF4"), "MSG_PORT is 4084, the board's 4080; "},
      {std::regex_replace(good, std::regex(".*RAM_END.*\n"), ""), "RAM_END is not stated; "},
      {good + "  localparam logic [31:0] CONSOLE_PORT = 32'h0000_FFFF;\n", "CONSOLE_PORT is stated 2 times; "},
  };
  for (const Case& c : cases) EXPECT_EQ(map_differences(c.text, kTestbenchMap), c.found) << c.text;
}

}  // namespace
}  // namespace thrice
