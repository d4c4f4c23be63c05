// Writes the files that restate a table of the project in another
// language, each from its one statement:
//
//   hdl/tb/board_map_pkg.sv  the board's memory map for SystemVerilog, and
//   images/board_map.inc     for the test images' assembly, both from
//                            machine/include/thrice/board.h;
//   hdl/tb/core_faults.h     the example core's plantable faults for its
//                            C++ programs, from hdl/core/mips1_core_pkg.sv.
//
// The written files are kept in the source tree, since core builders copy
// them and scripts read them without a build. The build checks them:
//
//   thrice_write_tables SOURCE_DIR          writes every file that differs
//   thrice_write_tables --check SOURCE_DIR  names every file that differs,
//                                           exit status 1 (the test
//                                           generated_tables)
//
// `cmake --build --preset default --target tables` runs the first form.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "thrice/board.h"

namespace {

namespace board = thrice::board;

// "0000_0FF0", as the SystemVerilog sources write a word.
std::string sv_word(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X_%04X", value >> 16, value & 0xFFFF);
  return text;
}

// "0x0ff0", as the images write an address below 64 KiB.
std::string asm_address(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

constexpr const char* kWrittenFromBoard =
    "Written by host_tools/write_tables.cpp from machine/include/thrice/board.h,\n"
    "the one statement of the map: edit that, then build the target `tables`\n"
    "(the test generated_tables fails while this file is out of date).\n";

std::string commented(const std::string& prefix, const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += prefix + line + "\n";
  return out;
}

std::string board_map_sv() {
  // The testbench RAM covers the whole space the board decodes, the
  // console port's byte being its last.
  const std::uint32_t ram_words = (board::kConsolePort + 1) / 4;
  return "// The board's memory map, shared by the example core's two testbenches and\n"
         "// the FPGA build: RAM below RAM_END except the message port's byte, the\n"
         "// two ports (SB only), and nothing else.\n"
         "//\n" +
         commented("// ", kWrittenFromBoard) +
         "package board_map_pkg;\n"
         "  localparam logic [31:0] MSG_PORT = 32'h" + sv_word(board::kMsgPort) + ";\n"
         "  localparam logic [31:0] CONSOLE_PORT = 32'h" + sv_word(board::kConsolePort) + ";\n"
         "  localparam logic [31:0] RAM_END = 32'h" + sv_word(board::kRamEnd) + ";\n"
         "  localparam int RAM_WORDS = " + std::to_string(ram_words) + ";\n"
         "\n"
         "  function automatic logic is_ram(logic [31:0] address);\n"
         "    is_ram = address < RAM_END && address != MSG_PORT;\n"
         "  endfunction\n"
         "  function automatic logic is_port(logic [31:0] address);\n"
         "    is_port = address == MSG_PORT || address == CONSOLE_PORT;\n"
         "  endfunction\n"
         "endpackage\n";
}

std::string board_map_inc() {
  return "# The board's memory map for the test images; common.inc includes it.\n"
         "#\n" +
         commented("# ", kWrittenFromBoard) +
         "\n"
         "        .equ    MSG_PORT, " + asm_address(board::kMsgPort) + "\n"
         "        .equ    CONSOLE_PORT, " + asm_address(board::kConsolePort) + "\n"
         "        .equ    RAM_END, " + asm_address(board::kRamEnd) + "\n";
}

struct Failure {
  std::string text;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot be read"};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fault list of mips1_core_pkg.sv: every "FAULT_NAME = 5'dN, // what
// it does" line of its fault_e, in order, numbered 0, 1, 2, ... as the
// core's --fault option counts them.
std::string core_faults_h(const std::string& package_path) {
  const std::string package = read_text(package_path);
  const std::regex enum_block(R"(typedef enum logic \[\d+:0\] \{([^}]*)\} fault_e;)");
  std::smatch block;
  if (!std::regex_search(package, block, enum_block)) throw Failure{package_path + ": no fault_e enum"};
  const std::string body = block[1].str();
  const std::regex entry(R"(FAULT_([A-Z0-9_]+)\s*=\s*\d+'d(\d+)\s*,?[ \t]*(?://[ \t]*([^\n]*))?)");
  std::string rows;
  unsigned expected = 0;
  for (std::sregex_iterator it(body.begin(), body.end(), entry), end; it != end; ++it, ++expected) {
    const std::smatch& m = *it;
    const unsigned value = static_cast<unsigned>(std::stoul(m[2].str()));
    if (value != expected) {
      throw Failure{package_path + ": FAULT_" + m[1].str() + " is " + std::to_string(value) + ", not " +
                    std::to_string(expected) + ": the faults are numbered in order from 0"};
    }
    std::string name = m[1].str();
    for (char& c : name) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rows += "    {\"" + name + "\", " + std::to_string(value) + "},";
    if (m[3].matched && !m[3].str().empty()) rows += "  // " + m[3].str();
    rows += "\n";
  }
  if (expected == 0) throw Failure{package_path + ": fault_e has no FAULT_ entries"};
  return "// The faults mips1_core_pkg::fault_e can plant, by the name --fault takes\n"
         "// (FAULT_SRA_AS_SRL is sra-as-srl).\n"
         "//\n"
         "// Written by host_tools/write_tables.cpp from hdl/core/mips1_core_pkg.sv,\n"
         "// the one statement of the list: edit that, then build the target `tables`\n"
         "// (the test generated_tables fails while this file is out of date).\n"
         "#pragma once\n"
         "\n"
         "#include <string_view>\n"
         "\n"
         "namespace core_program {\n"
         "\n"
         "// A --fault name and the value it plants.\n"
         "struct FaultName {\n"
         "  std::string_view name;\n"
         "  unsigned value;\n"
         "};\n"
         "\n"
         "inline constexpr FaultName kCoreFaults[] = {\n" +
         rows +
         "};\n"
         "\n"
         "}  // namespace core_program\n";
}

struct Table {
  std::string path;  // under the source directory
  std::string text;
};

int usage() {
  std::fputs("usage: thrice_write_tables [--check] SOURCE_DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--check") {
    check = true;
    args.erase(args.begin());
  }
  if (args.size() != 1 || args.front().empty() || args.front().front() == '-') return usage();
  const std::string root = args.front() + "/";
  try {
    const std::vector<Table> tables = {
        {"hdl/tb/board_map_pkg.sv", board_map_sv()},
        {"images/board_map.inc", board_map_inc()},
        {"hdl/tb/core_faults.h", core_faults_h(root + "hdl/core/mips1_core_pkg.sv")},
    };
    int status = 0;
    for (const Table& t : tables) {
      const std::string path = root + t.path;
      std::ifstream in(path, std::ios::binary);
      const std::string now = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                                 : std::string();
      if (now == t.text) continue;
      if (check) {
        std::fprintf(stderr, "thrice_write_tables: %s: out of date; build the target `tables` to write it again\n",
                     t.path.c_str());
        status = 1;
        continue;
      }
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << t.text;
      out.close();
      if (!out) throw Failure{path + ": cannot be written"};
      std::printf("thrice_write_tables: wrote %s\n", t.path.c_str());
    }
    return status;
  } catch (const Failure& f) {
    std::fprintf(stderr, "thrice_write_tables: %s\n", f.text.c_str());
    return 2;
  }
}
