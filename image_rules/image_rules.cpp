#include "thrice/image_rules.h"

#include <optional>

#include "boot/memory_map.h"
#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/elf.h"
#include "thrice/hex.h"
#include "thrice/instruction.h"
#include "thrice/machine.h"

namespace thrice {

// The image states the memory map in its own header, for its own compiler;
// the board states it for the host. Both must say the same.
static_assert(MSG_PORT == board::kMsgPort, "MSG_PORT differs between the image and the board");
static_assert(CONSOLE_PORT == board::kConsolePort, "CONSOLE_PORT differs between the image and the board");
static_assert(STACK_TOP == board::kStackTop, "STACK_TOP differs between the image and the board");
static_assert(STACK_TOP == board::kRamEnd, "the image's stack must start where the board's RAM ends");

namespace {

// The demo's fixed layout.
constexpr std::uint32_t kIdleLoop = 0x00000038;
constexpr std::uint32_t kImageFlags = elf::kMipsNoreorder;  // noreorder, MIPS-I, no ABI bits
constexpr std::size_t kSegmentCount = 3;
constexpr std::uint32_t kExceptionMark = EXCEPTION_MARK;

// Registers the exception entry uses.
constexpr unsigned kZero = 0;
constexpr unsigned kK0 = 26;
constexpr unsigned kK1 = 27;
constexpr unsigned kCop0Status = cop0::kStatus;
constexpr unsigned kCop0Epc = cop0::kEpc;

// A constant load as an assembler writes `li rt,value` for a value that fits
// one instruction: ori from $zero (zero-extended) or addiu from $zero
// (sign-extended).
bool loads_constant(std::uint32_t word, unsigned rt, std::uint32_t value) {
  Instruction insn(word);
  if (insn.rs() != kZero || insn.rt() != rt) return false;
  switch (decode(word)) {
    case Op::Ori: return insn.imm() == value;
    case Op::Addiu: return static_cast<std::uint32_t>(insn.imm_signed()) == value;
    default: return false;
  }
}

// A J at `pc` whose target is `target`.
bool jumps_to(std::uint32_t word, std::uint32_t pc, std::uint32_t target) {
  return decode(word) == Op::J && Instruction(word).jump_target(pc) == target;
}

struct Step {
  const char* name;
  const char* expected;
  bool (*matches)(std::uint32_t word);
};

// exception_entry, one word per entry; the last is the jump's delay slot.
constexpr Step kExceptionSteps[] = {
    {"step 1", "k0 <- 0x0000ffff (CONSOLE_PORT)",
     [](std::uint32_t w) { return loads_constant(w, kK0, board::kConsolePort); }},
    {"step 2", "k1 <- 0x2e (the mark '.')",
     [](std::uint32_t w) { return loads_constant(w, kK1, kExceptionMark); }},
    {"step 3", "sb k1,0(k0)",
     [](std::uint32_t w) {
       Instruction i(w);
       return decode(w) == Op::Sb && i.rt() == kK1 && i.rs() == kK0 && i.imm() == 0;
     }},
    {"step 4", "mfc0 k1,c0_epc",
     [](std::uint32_t w) {
       Instruction i(w);
       return decode(w) == Op::Mfc0 && i.rt() == kK1 && i.rd() == kCop0Epc;
     }},
    // The MFC0's load delay slot: on an R3000 an instruction here that read
    // k1 would see its old value, so it must be this one, which does not.
    {"step 5", "k0 <- 1", [](std::uint32_t w) { return loads_constant(w, kK0, 1); }},
    {"step 6", "jr k1",
     [](std::uint32_t w) { return decode(w) == Op::Jr && Instruction(w).rs() == kK1; }},
    {"step 6 (delay slot)", "mtc0 k0,c0_sr",
     [](std::uint32_t w) {
       Instruction i(w);
       return decode(w) == Op::Mtc0 && i.rt() == kK0 && i.rd() == kCop0Status;
     }},
};

// The word at `addr` from the segments' file bytes; none when no segment
// holds all four bytes there.
std::optional<std::uint32_t> word_at(const LoadedImage& image, std::uint32_t addr) {
  for (const LoadSegment& seg : image.segments) {
    if (addr < seg.vaddr || std::uint64_t{addr} - seg.vaddr + 4 > seg.bytes.size()) continue;
    return load_be32(seg.bytes.data() + (addr - seg.vaddr));
  }
  return std::nullopt;
}

std::string found(std::uint32_t word, std::uint32_t addr) {
  return hex(word) + " (" + disassemble(word, addr).text() + ")";
}

std::string flags_text(std::uint32_t flags) {
  std::string text = "---";
  if (flags & elf::kPfR) text[0] = 'R';
  if (flags & elf::kPfW) text[1] = 'W';
  if (flags & elf::kPfX) text[2] = 'X';
  return text;
}

std::uint64_t segment_end(const LoadSegment& seg) { return std::uint64_t{seg.vaddr} + seg.memsz; }

std::string segment_text(const std::string& label, const LoadSegment& seg) {
  return label + " at " + hex(seg.vaddr) + ".." + hex(segment_end(seg));
}

void check_symbol(const LoadedImage& image, const char* name, std::uint32_t expected,
                  std::vector<std::string>& out) {
  std::optional<std::uint32_t> at = image.symbol(name);
  if (!at) {
    out.push_back(std::string("symbol ") + name + " is missing (expected at " + hex(expected) +
                  ")");
  } else if (*at != expected) {
    out.push_back(std::string(name) + " is at " + hex(*at) + ", not " + hex(expected));
  }
}

void check_entry_code(const LoadedImage& image, std::vector<std::string>& out) {
  std::optional<std::uint32_t> idle = word_at(image, kIdleLoop);
  if (!idle) {
    out.push_back("idle_loop: no code at " + hex(kIdleLoop));
  } else if (!jumps_to(*idle, kIdleLoop, kIdleLoop)) {
    out.push_back("idle_loop word at " + hex(kIdleLoop) + " should be j " + hex(kIdleLoop) +
                  ", one jump to itself; found " + found(*idle, kIdleLoop));
  }

  std::uint32_t addr = board::kExceptionVector;
  for (const Step& step : kExceptionSteps) {
    std::optional<std::uint32_t> word = word_at(image, addr);
    std::string where = std::string("exception_entry ") + step.name + " at " + hex(addr);
    if (!word) {
      out.push_back(where + ": no code there, expected " + step.expected);
    } else if (!step.matches(*word)) {
      out.push_back(where + " should be " + step.expected + ", found " + found(*word, addr));
    }
    addr += 4;
  }
}

void check_segments(const LoadedImage& image, std::vector<std::string>& out) {
  const auto& segs = image.segments;
  static const char* const kLabels[kSegmentCount] = {
      "the code segment (first)", "the read-only data segment (second)",
      "the data segment (third)"};
  auto label = [&](std::size_t i) {
    return segs.size() == kSegmentCount ? std::string(kLabels[i])
                                        : "segment " + std::to_string(segs[i].header);
  };

  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (segment_end(segs[i]) > board::kMsgPort) {
      out.push_back(segment_text(label(i), segs[i]) + " reaches MSG_PORT at " +
                    hex(board::kMsgPort) + "; everything must lie below it");
    }
  }

  if (segs.size() != kSegmentCount) {
    out.push_back("expected 3 loadable segments (code, read-only data, data), found " +
                  std::to_string(segs.size()));
    return;
  }
  const LoadSegment& code = segs[0];
  const LoadSegment& rodata = segs[1];
  const LoadSegment& data = segs[2];
  if (code.vaddr != board::kResetVector) {
    out.push_back(label(0) + " is at " + hex(code.vaddr) + ", not " + hex(board::kResetVector));
  }
  if (!(code.flags & elf::kPfX)) {
    out.push_back(label(0) + " is not executable (flags " + flags_text(code.flags) + ")");
  }
  if ((rodata.flags & (elf::kPfR | elf::kPfW | elf::kPfX)) != elf::kPfR) {
    out.push_back(label(1) + " has flags " + flags_text(rodata.flags) +
                  ", expected R-- (read-only, not executable)");
  }
  if (!(data.flags & elf::kPfW)) {
    out.push_back(label(2) + " is not writable (flags " + flags_text(data.flags) + ")");
  }
  if (data.bytes.size() > data.memsz) {
    out.push_back(label(2) + " has " + hex_short(data.bytes.size()) + " file bytes but only " +
                  hex_short(data.memsz) + " in memory");
  }
  for (std::size_t i = 1; i < kSegmentCount; ++i) {
    if (segs[i].vaddr < segment_end(segs[i - 1])) {
      out.push_back(segment_text(label(i), segs[i]) + " does not lie above " + label(i - 1) +
                    ", which ends at " + hex(segment_end(segs[i - 1])));
    }
  }
}

}  // namespace

std::vector<std::string> broken_image_rules(const LoadedImage& image) {
  std::vector<std::string> out;
  if (image.entry != board::kResetVector) {
    out.push_back("entry point is " + hex(image.entry) + ", not " + hex(board::kResetVector));
  }
  if (image.flags != kImageFlags) {
    out.push_back("header flags are " + hex(image.flags) + ", not " + hex(kImageFlags) +
                  " (noreorder, MIPS-I)");
  }
  check_symbol(image, "reset_entry", board::kResetVector, out);
  check_symbol(image, "idle_loop", kIdleLoop, out);
  check_symbol(image, "exception_entry", board::kExceptionVector, out);
  check_entry_code(image, out);
  check_segments(image, out);
  return out;
}

}  // namespace thrice
