// What each family of operations computes, as plain functions of the
// operand values. The interpreter's execution is built from these; the
// machine's state, the bus and exceptions stay with the caller.
#pragma once

#include <cstdint>
#include <optional>

#include "thrice/instruction.h"

namespace thrice::semantics {

struct HiLo {
  std::uint32_t hi, lo;
};

constexpr std::uint32_t sign_extend8(std::uint32_t v) { return static_cast<std::uint32_t>(static_cast<std::int8_t>(v)); }
constexpr std::uint32_t sign_extend16(std::uint32_t v) {
  return static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
}

// Shifts by an immediate (Sll, Srl, Sra) or by the low five bits of a
// register (Sllv, Srlv, Srav): the amount is already in 0..31.
constexpr std::uint32_t shift(Op op, std::uint32_t value, unsigned amount) {
  switch (op) {
    case Op::Sll:
    case Op::Sllv: return value << amount;
    case Op::Srl:
    case Op::Srlv: return value >> amount;
    default: return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> amount);
  }
}

// The two-operand operations that cannot trap, on registers (Addu, Subu,
// And, Or, Xor, Nor, Slt, Sltu) or on rs and the immediate operand as the
// instruction extends it (Addiu, Slti, Sltiu, Andi, Ori, Xori).
constexpr std::uint32_t alu(Op op, std::uint32_t a, std::uint32_t b) {
  switch (op) {
    case Op::Addu:
    case Op::Addiu: return a + b;
    case Op::Subu: return a - b;
    case Op::And:
    case Op::Andi: return a & b;
    case Op::Or:
    case Op::Ori: return a | b;
    case Op::Xor:
    case Op::Xori: return a ^ b;
    case Op::Nor: return ~(a | b);
    case Op::Slt:
    case Op::Slti: return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
    default: return a < b;  // Sltu, Sltiu
  }
}

// Add, Addi and Sub: the result, or nothing when it overflows.
inline std::optional<std::uint32_t> add_signed(std::uint32_t a, std::uint32_t b) {
  std::int32_t sum;
  if (__builtin_add_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), &sum)) return std::nullopt;
  return static_cast<std::uint32_t>(sum);
}
inline std::optional<std::uint32_t> sub_signed(std::uint32_t a, std::uint32_t b) {
  std::int32_t difference;
  if (__builtin_sub_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), &difference)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(difference);
}

constexpr HiLo multiply(std::uint32_t a, std::uint32_t b) {
  const std::int64_t p = static_cast<std::int64_t>(static_cast<std::int32_t>(a)) * static_cast<std::int32_t>(b);
  return {static_cast<std::uint32_t>(static_cast<std::uint64_t>(p) >> 32), static_cast<std::uint32_t>(p)};
}
constexpr HiLo multiply_unsigned(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t p = static_cast<std::uint64_t>(a) * b;
  return {static_cast<std::uint32_t>(p >> 32), static_cast<std::uint32_t>(p)};
}

// Division never traps. By zero the R3000 leaves HI = dividend and LO = -1
// or +1 by the dividend's sign; INT_MIN / -1 gives INT_MIN.
constexpr HiLo divide(std::uint32_t a, std::uint32_t b) {
  const auto n = static_cast<std::int32_t>(a);
  const auto d = static_cast<std::int32_t>(b);
  if (d == 0) return {a, n >= 0 ? 0xFFFFFFFFu : 1u};
  if (a == 0x80000000u && d == -1) return {0, 0x80000000u};
  return {static_cast<std::uint32_t>(n % d), static_cast<std::uint32_t>(n / d)};
}
constexpr HiLo divide_unsigned(std::uint32_t a, std::uint32_t b) {
  if (b == 0) return {a, 0xFFFFFFFFu};
  return {a % b, a / b};
}

// Whether a conditional branch is taken, from rs and rt as they were
// before the instruction (a link written by Bltzal or Bgezal comes after).
constexpr bool branch_taken(Op op, std::uint32_t rs, std::uint32_t rt) {
  const auto s = static_cast<std::int32_t>(rs);
  switch (op) {
    case Op::Beq: return rs == rt;
    case Op::Bne: return rs != rt;
    case Op::Blez: return s <= 0;
    case Op::Bgtz: return s > 0;
    case Op::Bltz:
    case Op::Bltzal: return s < 0;
    default: return s >= 0;  // Bgez, Bgezal
  }
}

// The bytes a load reads, big-endian and right-aligned, as rt receives them.
constexpr std::uint32_t load_extend(Op op, std::uint32_t value) {
  switch (op) {
    case Op::Lb: return sign_extend8(value);
    case Op::Lh: return sign_extend16(value);
    default: return value;
  }
}

// Unaligned word loads merge only the bytes they read: LWL the bytes from
// the address to the end of its word into the high end of rt, LWR the bytes
// from the start of the word to the address into the low end. `offset` is
// the address's place in its word.
constexpr std::uint32_t merge_left(std::uint32_t rt, std::uint32_t value, unsigned offset) {
  const unsigned shift = 8 * offset;
  const std::uint32_t kept = shift == 0 ? 0 : rt & ((1u << shift) - 1);
  return value << shift | kept;
}
constexpr std::uint32_t merge_right(std::uint32_t rt, std::uint32_t value, unsigned offset) {
  const unsigned bits = 8 * (offset + 1);
  const std::uint32_t kept = bits == 32 ? 0 : rt & ~((1u << bits) - 1);
  return value | kept;
}

// A coprocessor 0 word: COP0 (any operation), LWC0 or SWC0.
constexpr bool cop0_encoding(Instruction insn) {
  return insn.opcode() == opcode::kCop0 || insn.opcode() == 0x30 || insn.opcode() == 0x38;
}

// RFE pops the KU/IE stack; the old pair stays as it was.
constexpr std::uint32_t status_after_rfe(std::uint32_t status) { return (status & ~0xFu) | ((status >> 2) & 0xFu); }

}  // namespace thrice::semantics
