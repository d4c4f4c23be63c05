// The hand-written SystemVerilog that a core builder copies (the example
// core's package and the testbenches around cores) states the board's
// memory map as localparams of its own; each must say what thrice/board.h
// says. (The generated copies, board_map_pkg.sv and board_map.inc, are the
// test generated_tables'; here the writer itself is run on a copy of
// the sources that each case changes.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/process.h"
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

namespace fs = std::filesystem;

// A source tree holding what the table writer reads and writes, copied
// from the real one.
class TableWriter : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("tables_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* file :
         {"hdl/core/mips1_core_pkg.sv", "hdl/tb/board_map_pkg.sv", "hdl/tb/core_faults.h", "images/board_map.inc"}) {
      fs::create_directories((root_ / file).parent_path());
      fs::copy_file(fs::path(test::source_dir()) / file, root_ / file);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  test::ProcessResult write(bool check) {
    std::vector<std::string> argv = {THRICE_WRITE_TABLES};
    if (check) argv.push_back("--check");
    argv.push_back(root_.string());
    return test::run_process(argv);
  }
  // Adds a fault after the last of the core's package, with the next
  // number plus `skip` (1: one out of order); returns its number.
  unsigned add_fault(const std::string& name, const std::string& comment, unsigned skip = 0) {
    const fs::path pkg = root_ / "hdl/core/mips1_core_pkg.sv";
    std::string text = test::read_file(pkg);
    const auto end = text.find("} fault_e;");
    const auto enum_start = text.rfind("typedef enum", end);
    EXPECT_NE(end, std::string::npos);
    EXPECT_NE(enum_start, std::string::npos);
    unsigned count = 0;
    for (auto at = text.find("FAULT_", enum_start); at < end; at = text.find("FAULT_", at + 1)) ++count;
    // The last entry gains a comma, the new one goes on the line before the
    // enum's end.
    const auto last = text.rfind("FAULT_", end);
    text.insert(text.find_first_not_of("0123456789", text.find("'d", last) + 2), ",");
    const unsigned value = count + skip;
    const std::string line =
        "    FAULT_" + name + " = 5'd" + std::to_string(value) + (comment.empty() ? "" : "  // " + comment) + "\n";
    text.insert(text.rfind('\n', text.find("} fault_e;")) + 1, line);
    test::write_file(pkg, text);
    return value;
  }

  fs::path root_;
};

TEST_F(TableWriter, AFaultAddedToTheCoreReachesItsProgramsList) {
  const test::ProcessResult fresh = write(true);
  ASSERT_TRUE(fresh.exited(0)) << fresh.err;
  const unsigned value = add_fault("ADDU_AS_SUBU", "ADDU subtracts");
  const test::ProcessResult stale = write(true);
  EXPECT_TRUE(stale.exited(1)) << stale.err;
  EXPECT_EQ(stale.err,
            "thrice_write_tables: hdl/tb/core_faults.h: out of date; build the target `tables` to write it "
            "again\n");
  const test::ProcessResult written = write(false);
  ASSERT_TRUE(written.exited(0)) << written.err;
  EXPECT_EQ(written.out, "thrice_write_tables: wrote hdl/tb/core_faults.h\n");
  const std::string row = "    {\"addu-as-subu\", " + std::to_string(value) + "},  // ADDU subtracts\n";
  EXPECT_NE(test::read_file(root_ / "hdl/tb/core_faults.h").find(row), std::string::npos);
  EXPECT_TRUE(write(true).exited(0));
}

TEST_F(TableWriter, AFaultOutOfOrderIsRefusedAndNothingIsWritten) {
  const std::string before = test::read_file(root_ / "hdl/tb/core_faults.h");
  const unsigned value = add_fault("ADDU_AS_SUBU", "", 1);
  for (bool check : {true, false}) {
    const test::ProcessResult r = write(check);
    EXPECT_TRUE(r.exited(2)) << r.err;
    EXPECT_EQ(r.err, "thrice_write_tables: " + (root_ / "hdl/core/mips1_core_pkg.sv").string() +
                         ": FAULT_ADDU_AS_SUBU is " + std::to_string(value) + ", not " + std::to_string(value - 1) +
                         ": the faults are numbered in order from 0\n");
  }
  EXPECT_EQ(test::read_file(root_ / "hdl/tb/core_faults.h"), before);
}

}  // namespace
}  // namespace thrice
