// What the debugger stub needs of the thing it debugs: registers by gdb's
// number, memory, breakpoints, write watchpoints and a way to run. The stub
// speaks the protocol; a target only answers these calls, so the stub can be
// tested against a fake and the board stays free of protocol code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace thrice {

// gdb's register numbers for a 32-bit MIPS, in the order of its 'g' packet.
namespace gdb_reg {
inline constexpr int kGprCount = 32;  // r0 to r31 are numbers 0 to 31
inline constexpr int kStatus = 32;
inline constexpr int kLo = 33;
inline constexpr int kHi = 34;
inline constexpr int kBadVAddr = 35;
inline constexpr int kCause = 36;
inline constexpr int kPc = 37;
// The floating-point registers f0-f31, fcsr and fir follow. gdb insists on
// them for MIPS; the board has no FPU, so the stub shows them as zeros that
// cannot be written.
inline constexpr int kFpuFirst = 38;
inline constexpr int kFpuCount = 34;
// The coprocessor 0 registers gdb has no fixed number for come last.
inline constexpr int kEpc = kFpuFirst + kFpuCount;
inline constexpr int kPrid = kEpc + 1;
inline constexpr int kCount = kPrid + 1;

constexpr bool is_fpu(int regno) { return regno >= kFpuFirst && regno < kFpuFirst + kFpuCount; }
}  // namespace gdb_reg

enum class ResumeKind : std::uint8_t { Continue, Step };

// Why a resume returned.
struct StopEvent {
  enum class Kind : std::uint8_t {
    Breakpoint,  // before the instruction at a breakpoint runs
    Watchpoint,  // a store reached a watched range; address is the store's
    Stepped,     // a step finished, or gdb's own step entered an exception
    SliceDone,   // a continue ran its instruction budget without stopping
    Ended,       // the run is over: a limit was reached or a stop requested
  };
  Kind kind = Kind::Stepped;
  std::uint32_t address = 0;
};

class GdbTarget {
 public:
  virtual ~GdbTarget() = default;

  // Registers by gdb's number, below gdb_reg::kCount. nullopt or false for a
  // number the target does not have (the FPU's, on this board).
  virtual std::optional<std::uint32_t> read_register(int regno) = 0;
  virtual bool write_register(int regno, std::uint32_t value) = 0;

  // False, with nothing read or written, when any byte is not memory: a hole
  // in the address space or a port. A target may read a port as something
  // of its own (the board: the last byte stored there), never write one.
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;

  // Kept by the target, never written into guest memory.
  virtual bool set_breakpoint(std::uint32_t address) = 0;
  virtual bool clear_breakpoint(std::uint32_t address) = 0;
  virtual bool set_watchpoint(std::uint32_t address, std::uint32_t length) = 0;
  virtual bool clear_watchpoint(std::uint32_t address, std::uint32_t length) = 0;

  // Step: one instruction, or a branch together with its delay slot; an
  // exception it meets ends it at the vector. The instruction that a resume
  // starts with never stops on a breakpoint, so resuming from a breakpoint
  // moves on. gdb steps a MIPS target by planting a breakpoint where the
  // instruction leads and continuing, so a continue with a breakpoint
  // there starts as a step does: when that first step meets an exception,
  // the continue stops at the vector (Stepped). Continue: runs at most
  // max_instructions, or about as many events when exceptions come without
  // instructions retiring, before returning SliceDone, so the stub can look
  // for an interrupt from the debugger in between.
  virtual StopEvent resume(ResumeKind kind, std::uint64_t max_instructions) = 0;

  // The commands gdb's `monitor` reaches, beside the stub's own `help`.
  struct MonitorCommand {
    std::string_view name;
    std::string_view summary;  // one line for `monitor help`
  };
  virtual std::vector<MonitorCommand> monitor_commands() const { return {}; }
  // What a command prints, lines ending in '\n'; nullopt for a name that is
  // not one of monitor_commands().
  virtual std::optional<std::string> run_monitor(std::string_view /*name*/) { return std::nullopt; }
};

}  // namespace thrice
