#include "target_description.h"

#include <string>

#include "thrice/gdb_target.h"
#include "thrice/instruction.h"
#include "thrice/machine.h"

namespace thrice::gdb {

namespace {

std::string numbered(char prefix, int number) {
  std::string name(1, prefix);
  name += std::to_string(number);
  return name;
}

// A coprocessor 0 register of the board as gdb names it: the board's name
// without its "c0_".
std::string cop0_register(unsigned index) {
  constexpr std::string_view kPrefix = "c0_";
  const cop0::Register* r = cop0::find_register(index);
  std::string_view name = r != nullptr ? r->name() : std::string_view();
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  return std::string(name);
}

// Both `name` and `extra` go into the markup unescaped, so they must already be valid XML.
// Register 0 gives `<reg name="r0" bitsize="32" regnum="0"/>` after the indent.
std::string reg(std::string_view name, int regnum, std::string_view extra = {}) {
  std::string out = "    <reg name=\"";
  out += name;
  out += "\" bitsize=\"32\" regnum=\"" + std::to_string(regnum) + "\"";
  if (!extra.empty()) {
    out += ' ';
    out += extra;
  }
  out += "/>\n";
  return out;
}

std::string build() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
      "<target version=\"1.0\">\n"
      "  <architecture>mips</architecture>\n";

  xml += "  <feature name=\"org.gnu.gdb.mips.cpu\">\n";
  // The loop index is both gdb's number and the digits of the name, so the general registers take
  // numbers 0 to kGprCount - 1.
  for (int i = 0; i < gdb_reg::kGprCount; ++i) xml += reg(register_name(i), i);
  xml += reg(register_name(gdb_reg::kLo), gdb_reg::kLo);
  xml += reg(register_name(gdb_reg::kHi), gdb_reg::kHi);
  xml += reg(register_name(gdb_reg::kPc), gdb_reg::kPc, "type=\"code_ptr\"");
  xml += "  </feature>\n";

  // gdb requires status, badvaddr and cause by those names; EPC and PRId,
  // the board's other coprocessor 0 registers, follow, so `p $epc` works.
  xml += "  <feature name=\"org.gnu.gdb.mips.cp0\">\n";
  xml += reg(register_name(gdb_reg::kStatus), gdb_reg::kStatus);
  xml += reg(register_name(gdb_reg::kBadVAddr), gdb_reg::kBadVAddr, "type=\"data_ptr\"");
  xml += reg(register_name(gdb_reg::kCause), gdb_reg::kCause);
  xml += reg(register_name(gdb_reg::kEpc), gdb_reg::kEpc, "type=\"code_ptr\"");
  xml += reg(register_name(gdb_reg::kPrid), gdb_reg::kPrid);
  xml += "  </feature>\n";

  // The board has no FPU; gdb will not take a MIPS description without
  // these, and the stub shows every one of them as zero.
  xml += "  <feature name=\"org.gnu.gdb.mips.fpu\">\n";
  constexpr int kFloatRegisters = 32;
  for (int i = 0; i < kFloatRegisters; ++i) {
    xml += reg(register_name(gdb_reg::kFpuFirst + i), gdb_reg::kFpuFirst + i, "type=\"ieee_single\"");
  }
  // The two control registers take the numbers straight after f31, kFpuFirst + 32 and + 33.
  for (const int regno : {gdb_reg::kFpuFirst + kFloatRegisters, gdb_reg::kFpuFirst + kFloatRegisters + 1}) {
    xml += reg(register_name(regno), regno, "group=\"float\"");
  }
  xml += "  </feature>\n";

  xml += "</target>\n";
  return xml;
}

}  // namespace

std::string register_name(int regno) {
  // This must equal the constant of the same name in build(), or the loop there would list
  // registers under wrong or empty names.
  constexpr int kFloatRegisters = 32;
  if (regno >= 0 && regno < gdb_reg::kGprCount) return numbered('r', regno);
  if (regno >= gdb_reg::kFpuFirst && regno < gdb_reg::kFpuFirst + kFloatRegisters) {
    return numbered('f', regno - gdb_reg::kFpuFirst);
  }
  switch (regno) {
    case gdb_reg::kStatus: return "status";
    case gdb_reg::kLo: return "lo";
    case gdb_reg::kHi: return "hi";
    case gdb_reg::kBadVAddr: return "badvaddr";
    case gdb_reg::kCause: return "cause";
    case gdb_reg::kPc: return "pc";
    case gdb_reg::kFpuFirst + kFloatRegisters: return "fcsr";
    case gdb_reg::kFpuFirst + kFloatRegisters + 1: return "fir";
    case gdb_reg::kEpc: return cop0_register(cop0::kEpc);
    case gdb_reg::kPrid: return cop0_register(cop0::kPrid);
    default: return {};
  }
}

std::string_view target_description() {
  // The first call builds the text and later calls reuse it. Being static, it outlives the call,
  // which the returned view depends on.
  static const std::string document = build();
  return document;
}

}  // namespace thrice::gdb
