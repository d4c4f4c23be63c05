// What each family of operations computes, as plain functions of the
// operand values. The interpreter's execution is built from these; the
// machine's state, the bus and exceptions stay with the caller.
#pragma once

#include <cstdint>
#include <optional>

#include "thrice/cop0.h"
#include "thrice/instruction.h"

namespace thrice::semantics {

struct HiLo {
  std::uint32_t hi, lo;
};

constexpr std::uint32_t sign_extend8(std::uint32_t v) { return static_cast<std::uint32_t>(static_cast<std::int8_t>(v)); }
constexpr std::uint32_t sign_extend16(std::uint32_t v) {
  return static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
}

// Shifts by an immediate (SLL, SRL, SRA) or by the low five bits of a
// register (SLLV, SRLV, SRAV): the amount is already in 0..31.
enum class Shift : std::uint8_t { Left, RightLogical, RightArithmetic };
constexpr std::uint32_t shift(Shift kind, std::uint32_t value, unsigned amount) {
  switch (kind) {
    case Shift::Left: return value << amount;
    case Shift::RightLogical: return value >> amount;
    case Shift::RightArithmetic: return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> amount);
  }
  return 0;
}

// The two-operand operations that cannot trap, on registers (ADDU, SUBU,
// AND, OR, XOR, NOR, SLT, SLTU) or on rs and the immediate operand as the
// instruction extends it (ADDIU, SLTI, SLTIU, ANDI, ORI, XORI).
enum class Alu : std::uint8_t { Add, Sub, And, Or, Xor, Nor, LessSigned, LessUnsigned };
constexpr std::uint32_t alu(Alu kind, std::uint32_t a, std::uint32_t b) {
  switch (kind) {
    case Alu::Add: return a + b;
    case Alu::Sub: return a - b;
    case Alu::And: return a & b;
    case Alu::Or: return a | b;
    case Alu::Xor: return a ^ b;
    case Alu::Nor: return ~(a | b);
    case Alu::LessSigned: return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
    case Alu::LessUnsigned: return a < b;
  }
  return 0;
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
// before the instruction (a link written by BLTZAL or BGEZAL comes after).
enum class Condition : std::uint8_t { Equal, NotEqual, AtMostZero, AboveZero, BelowZero, AtLeastZero };
constexpr bool branch_taken(Condition condition, std::uint32_t rs, std::uint32_t rt) {
  const auto s = static_cast<std::int32_t>(rs);
  switch (condition) {
    case Condition::Equal: return rs == rt;
    case Condition::NotEqual: return rs != rt;
    case Condition::AtMostZero: return s <= 0;
    case Condition::AboveZero: return s > 0;
    case Condition::BelowZero: return s < 0;
    case Condition::AtLeastZero: return s >= 0;
  }
  return false;
}

// The bytes a load of `length` reads, big-endian and right-aligned, as rt
// receives them: LB and LH extend the sign.
constexpr std::uint32_t load_extend(bool sign, unsigned length, std::uint32_t value) {
  if (!sign) return value;
  return length == 1 ? sign_extend8(value) : length == 2 ? sign_extend16(value) : value;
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
  return insn.opcode() == opcode::kCop0 || insn.opcode() == opcode::kLwc0 || insn.opcode() == opcode::kSwc0;
}

// RFE pops the KU/IE stack; the old pair stays as it was.
constexpr std::uint32_t status_after_rfe(std::uint32_t status) { return cop0::pop_stack(status); }

}  // namespace thrice::semantics
