// Coprocessor 0 stated once: every register number has one spelling in the
// disassembly, the trace and the debugger's monitor; Status and Cause have
// the architecture's fields; and the two hand-written copies that users
// take for their own work, the example core's package and the test
// images' include file, state the same bits as the machine's table.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"
#include "thrice/cop0.h"
#include "thrice/machine.h"
#include "thrice/machine_target.h"
#include "thrice/trace.h"

namespace thrice {
namespace {

constexpr unsigned kK1 = 27;
constexpr std::uint32_t kMain = 0x100;

std::uint32_t cop0_move(bool to_cop0, unsigned rt, unsigned rd) {
  return 0x40000000u | (to_cop0 ? 4u : 0u) << 21 | rt << 16 | rd << 11;
}

std::string read_source(const std::string& path) {
  std::ifstream in(test::source_dir() + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The names a MIPS user reads: the R3000's for the registers it names, as
// the GNU disassembler prints them, c0_N for every other number.
TEST(Cop0Spelling, EveryNumberHasOneNameInDisassemblyTraceAndMonitor) {
  const struct {
    unsigned number;
    const char* name;
  } cases[] = {
      {0, "c0_index"},     {1, "c0_random"}, {2, "c0_entrylo"}, {3, "c0_3"},     {4, "c0_context"},
      {5, "c0_5"},         {7, "c0_7"},      {8, "c0_badvaddr"}, {9, "c0_9"},    {10, "c0_entryhi"},
      {11, "c0_11"},       {12, "c0_sr"},    {13, "c0_cause"},   {14, "c0_epc"}, {15, "c0_prid"},
      {16, "c0_16"},       {31, "c0_31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cop0::register_name(c.number), c.name);
    EXPECT_EQ(cop0::register_number(c.name), static_cast<int>(c.number));
    EXPECT_EQ(disassemble(cop0_move(false, kK1, c.number), kMain).text(), std::string("mfc0 k1,") + c.name);
    EXPECT_EQ(disassemble(cop0_move(true, kK1, c.number), kMain).text(), std::string("mtc0 k1,") + c.name);

    // The trace names the register an MTC0 wrote the same way, whether or
    // not the board implements it.
    Machine m;
    const std::uint32_t word = cop0_move(true, kK1, c.number);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                   static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    ASSERT_TRUE(m.write_memory(kMain, bytes));
    m.set_pc(kMain);
    m.set_reg(kK1, 0x300);
    const Event e = m.step();
    ASSERT_EQ(e.kind, Event::Kind::Retired);
    const std::string line = format_trace_line(e);
    EXPECT_NE(line.find(std::string("mtc0 k1,") + c.name + " "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(" ") + c.name + "="), std::string::npos) << line;
  }
  EXPECT_EQ(cop0::register_number("c0_32"), -1);
  EXPECT_EQ(cop0::register_number("$12"), -1);

  // The monitor lists the board's registers, one a line, in number order.
  Machine m;
  MachineTarget target(m, nullptr, RunLimits{});
  std::istringstream monitor(target.run_monitor("cop0").value());
  std::vector<std::string> names;
  for (std::string line; std::getline(monitor, line);) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"c0_badvaddr", "c0_sr", "c0_cause", "c0_epc", "c0_prid"}));
}

// Every field of Status and Cause at the bits the R3000 gives it.
TEST(Cop0Fields, StatusAndCauseHoldTheArchitecturesBits) {
  const std::map<std::string, std::uint32_t> status = {
      {"IEc", 0x00000001}, {"KUc", 0x00000002}, {"IEp", 0x00000004}, {"KUp", 0x00000008}, {"IEo", 0x00000010},
      {"KUo", 0x00000020}, {"IM", 0x0000ff00},  {"IsC", 0x00010000}, {"SwC", 0x00020000}, {"PZ", 0x00040000},
      {"CM", 0x00080000},  {"PE", 0x00100000},  {"TS", 0x00200000},  {"BEV", 0x00400000}, {"RE", 0x02000000},
      {"CU0", 0x10000000}, {"CU1", 0x20000000}, {"CU2", 0x40000000}, {"CU3", 0x80000000},
  };
  const std::map<std::string, std::uint32_t> cause = {
      {"ExcCode", 0x0000007c}, {"IP", 0x0000ff00}, {"CE", 0x30000000}, {"BD", 0x80000000}};
  for (const auto& [number, want] : {std::pair{cop0::kStatus, status}, std::pair{cop0::kCause, cause}}) {
    std::map<std::string, std::uint32_t> got;
    std::uint32_t seen = 0;
    for (const cop0::Field& f : cop0::fields(number)) {
      EXPECT_EQ(f.mask() & seen, 0u) << f.name << " overlaps another field";
      seen |= f.mask();
      got[std::string(f.name)] = f.mask();
      EXPECT_EQ(f.get(f.mask()), f.put(~0u) >> f.shift) << f.name;
    }
    EXPECT_EQ(got, want) << cop0::register_name(number);
  }
  EXPECT_TRUE(cop0::fields(cop0::kEpc).empty());
  EXPECT_EQ(cop0::kCauseIP2, 0x00000400u);
  EXPECT_EQ(cop0::kCauseSoftwareIP, 0x00000300u);
  EXPECT_EQ(cop0::field_label(cop0::kStatus, "IEc"), "c0_sr.IEc");

  // The KU/IE stack: an entry pushes a level of zeros, RFE pops and keeps
  // the old level; the bits above the stack never move.
  const struct {
    std::uint32_t before, pushed, popped;
  } stack[] = {
      {0x00, 0x00, 0x00},       {0x01, 0x04, 0x00},       {0x05, 0x14, 0x01},
      {0x10, 0x00, 0x14},       {0x15, 0x14, 0x15},       {0x3f, 0x3c, 0x3f},
      {0x1000ff01, 0x1000ff04, 0x1000ff00}, {0x1000ff10, 0x1000ff00, 0x1000ff14},
  };
  for (const auto& s : stack) {
    EXPECT_EQ(cop0::push_stack(s.before), s.pushed) << std::hex << s.before;
    EXPECT_EQ(cop0::pop_stack(s.before), s.popped) << std::hex << s.before;
  }
}

// The example core's package names the bit of each field it uses, the
// registers it implements and the exception codes; each must be the
// machine's, and each of its STATUS_ and CAUSE_ names must be known here.
TEST(Cop0Fields, TheCorePackageStatesTheMachinesBits) {
  const std::string text = read_source("hdl/core/mips1_core_pkg.sv");
  const std::map<std::string, unsigned> bits = {
      {"STATUS_IEC", cop0::kIEc.shift},
      {"STATUS_KUC", cop0::kKUc.shift},
      {"STATUS_IEP", cop0::kIEp.shift},
      {"STATUS_KUP", cop0::kKUp.shift},
      {"STATUS_IEO", cop0::kIEo.shift},
      {"STATUS_KUO", cop0::kKUo.shift},
      {"STATUS_CU0", cop0::kCU0.shift},
      {"CAUSE_EXC_LSB", cop0::kExcCode.shift},
      {"CAUSE_IP_LSB", cop0::kIP.shift},
      {"CAUSE_IP2", cop0::kIP.shift + cop0::kInterruptLine},
      {"CAUSE_CE_LSB", cop0::kCE.shift},
      {"CAUSE_BD", cop0::kBD.shift},
  };
  std::map<std::string, unsigned> found;
  const std::regex param(R"(localparam int ((STATUS|CAUSE)_\w+) = (\d+);)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), param); it != std::sregex_iterator(); ++it) {
    found[(*it)[1]] = static_cast<unsigned>(std::stoul((*it)[3]));
  }
  EXPECT_EQ(found, bits);

  std::map<std::string, unsigned> registers;
  const std::regex reg(R"(COP0_(\w+) = 5'd(\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), reg); it != std::sregex_iterator(); ++it) {
    registers[(*it)[1]] = static_cast<unsigned>(std::stoul((*it)[2]));
  }
  EXPECT_EQ(registers, (std::map<std::string, unsigned>{{"BADVADDR", cop0::kBadVAddr},
                                                         {"STATUS", cop0::kStatus},
                                                         {"CAUSE", cop0::kCause},
                                                         {"EPC", cop0::kEpc},
                                                         {"PRID", cop0::kPrid}}));

  std::map<std::string, unsigned> codes, want_codes;
  const std::regex exc(R"(EXC_(\w+) = 5'd(\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), exc); it != std::sregex_iterator(); ++it) {
    codes[(*it)[1]] = static_cast<unsigned>(std::stoul((*it)[2]));
  }
  for (ExcCode code : kExcCodes) want_codes[upper(exc_name(code))] = static_cast<unsigned>(code);
  EXPECT_EQ(codes, want_codes);
}

// The test images' include file: the same fields, as masks and shifts, and
// every exception code the board raises.
TEST(Cop0Fields, TheImagesIncludeStatesTheMachinesBits) {
  const std::string text = read_source("images/common.inc");
  std::map<std::string, std::uint32_t> found;
  const std::regex equ(R"(\.equ\s+(\w+),\s*(0x[0-9a-fA-F]+|\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), equ); it != std::sregex_iterator(); ++it) {
    found[(*it)[1]] = static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 0));
  }
  std::map<std::string, std::uint32_t> fields;
  for (const auto& [name, value] : found) {
    if (name.starts_with("STATUS_") || name.starts_with("CAUSE_")) fields[name] = value;
  }
  EXPECT_EQ(fields, (std::map<std::string, std::uint32_t>{
                        {"STATUS_IEC", cop0::kStatusIEc},
                        {"STATUS_KUC", cop0::kStatusKUc},
                        {"STATUS_CU0", cop0::kStatusCU0},
                        {"CAUSE_EXC_SHIFT", cop0::kExcCode.shift},
                        {"CAUSE_SW_IP", cop0::kCauseSoftwareIP},
                        {"CAUSE_IP2", cop0::kCauseIP2},
                        {"CAUSE_CE_SHIFT", cop0::kCE.shift},
                        {"CAUSE_BD_SHIFT", cop0::kBD.shift},
                    }));
  for (ExcCode code : kExcCodes) {
    const std::string name = "EXC_" + upper(exc_name(code));
    ASSERT_TRUE(found.contains(name)) << name;
    EXPECT_EQ(found[name], static_cast<std::uint32_t>(code)) << name;
  }
}

}  // namespace
}  // namespace thrice
