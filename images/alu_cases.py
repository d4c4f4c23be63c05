#!/usr/bin/env python3
"""Writes alu.s, the arithmetic test image: every MIPS-I integer ALU, shift,
multiply and divide instruction over a table of edge values, each result
computed here, by a model of the instruction set that shares nothing with
the board. Run it again after changing the tables: python3 alu_cases.py [OUTPUT]"""

import sys

M = 0xFFFFFFFF
VALUES = [0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x12345678, 0xFEDCBA98]
IMMS = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x5A5A]
SHAMTS = [0, 1, 4, 16, 31]
# Variable shift amounts: only the low five bits count.
SHIFT_REGS = [0, 1, 31, 32, 33, 0xFFFFFFE4, 0x80000003]


def s32(x):
    x &= M
    return x - (1 << 32) if x & 0x80000000 else x


def sext16(i):
    return i - 0x10000 if i & 0x8000 else i


def overflows(r):
    return r < -(1 << 31) or r >= (1 << 31)


def div(a, b):
    """Signed division truncating toward zero: (hi, lo)."""
    if b == 0:
        return a, (M if s32(a) >= 0 else 1)
    sa, sb = s32(a), s32(b)
    q = abs(sa) // abs(sb)
    if (sa < 0) != (sb < 0):
        q = -q
    return (sa - q * sb) & M, q & M


def divu(a, b):
    if b == 0:
        return a, M
    return a % b, a // b


R_OPS = {
    "addu": lambda a, b: (a + b) & M,
    "subu": lambda a, b: (a - b) & M,
    "and": lambda a, b: a & b,
    "or": lambda a, b: a | b,
    "xor": lambda a, b: a ^ b,
    "nor": lambda a, b: ~(a | b) & M,
    "slt": lambda a, b: int(s32(a) < s32(b)),
    "sltu": lambda a, b: int(a < b),
}
I_OPS = {
    "addiu": lambda a, i: (a + sext16(i)) & M,
    "slti": lambda a, i: int(s32(a) < sext16(i)),
    "sltiu": lambda a, i: int(a < (sext16(i) & M)),
    "andi": lambda a, i: a & i,
    "ori": lambda a, i: a | i,
    "xori": lambda a, i: a ^ i,
}
SHIFTS = {
    "sll": lambda v, s: (v << s) & M,
    "srl": lambda v, s: v >> s,
    "sra": lambda v, s: (s32(v) >> s) & M,
}


def main():
    out = []
    emit = out.append
    emit("# The arithmetic test image, written by alu_cases.py: every MIPS-I")
    emit("# integer ALU, shift, multiply and divide instruction over edge values.")
    emit("# ADD, ADDI and SUB appear here only where they do not overflow (the")
    emit("# overflow traps are in exceptions.s).")
    emit('        .include "common.inc"')
    emit("        BOOT    record_exception")
    emit("        .globl  main")
    emit("main:")

    def load(reg, value):
        emit(f"        li      {reg}, 0x{value:08x}")

    def check(reg, value):
        emit(f"        CHECK   {reg}, 0x{value:08x}")

    for name, f in R_OPS.items():
        for a in VALUES:
            for b in VALUES:
                load("$t0", a)
                load("$t1", b)
                emit(f"        {name:<7} $t2, $t0, $t1")
                check("$t2", f(a, b))
    for name, sub in (("add", False), ("sub", True)):
        for a in VALUES:
            for b in VALUES:
                r = s32(a) - s32(b) if sub else s32(a) + s32(b)
                if overflows(r):
                    continue
                load("$t0", a)
                load("$t1", b)
                emit(f"        {name:<7} $t2, $t0, $t1")
                check("$t2", r & M)
    for name, f in I_OPS.items():
        for a in VALUES:
            for i in IMMS:
                load("$t0", a)
                emit(f"        {name:<7} $t2, $t0, 0x{i:04x}" if name in ("andi", "ori", "xori")
                     else f"        {name:<7} $t2, $t0, {sext16(i)}")
                check("$t2", f(a, i))
    for a in VALUES:
        for i in IMMS:
            r = s32(a) + sext16(i)
            if overflows(r):
                continue
            load("$t0", a)
            emit(f"        addi    $t2, $t0, {sext16(i)}")
            check("$t2", r & M)
    for i in IMMS:
        emit(f"        lui     $t2, 0x{i:04x}")
        check("$t2", i << 16)
    for name, f in SHIFTS.items():
        for v in VALUES:
            for s in SHAMTS:
                load("$t0", v)
                emit(f"        {name:<7} $t2, $t0, {s}")
                check("$t2", f(v, s))
    for name, f in (("sllv", SHIFTS["sll"]), ("srlv", SHIFTS["srl"]), ("srav", SHIFTS["sra"])):
        for v in VALUES:
            for s in SHIFT_REGS:
                load("$t0", v)
                load("$t1", s)
                emit(f"        {name:<7} $t2, $t0, $t1")
                check("$t2", f(v, s & 31))
    for a in VALUES:
        for b in VALUES:
            load("$t0", a)
            load("$t1", b)
            p = (s32(a) * s32(b)) & 0xFFFFFFFFFFFFFFFF
            emit("        mult    $t0, $t1")
            emit("        mfhi    $t2")
            emit("        mflo    $t3")
            check("$t2", p >> 32)
            check("$t3", p & M)
            p = a * b
            emit("        multu   $t0, $t1")
            emit("        mfhi    $t2")
            emit("        mflo    $t3")
            check("$t2", p >> 32)
            check("$t3", p & M)
            for name, f in (("div", div), ("divu", divu)):
                hi, lo = f(a, b)
                emit(f"        {name:<7} $zero, $t0, $t1")
                emit("        mfhi    $t2")
                emit("        mflo    $t3")
                check("$t2", hi)
                check("$t3", lo)
    # Divisions whose remainder takes the dividend's sign.
    for a, b in ((7, 0xFFFFFFFE), (0xFFFFFFF9, 2), (0xFFFFFFF9, 0xFFFFFFFE), (0x80000001, 3)):
        hi, lo = div(a, b)
        load("$t0", a)
        load("$t1", b)
        emit("        div     $zero, $t0, $t1")
        emit("        mfhi    $t2")
        emit("        mflo    $t3")
        check("$t2", hi)
        check("$t3", lo)
    for v in (0, 0x80000000, 0x7FFFFFFF):
        load("$t0", v)
        load("$t1", ~v & M)
        emit("        mthi    $t0")
        emit("        mtlo    $t1")
        emit("        mfhi    $t2")
        emit("        mflo    $t3")
        check("$t2", v)
        check("$t3", ~v & M)
    # A result written to $zero is dropped.
    load("$t0", 0x12345678)
    for insn in ("addu    $zero, $t0, $t0", "ori     $zero, $t0, 1", "lui     $zero, 0x8000",
                 "sll     $zero, $t0, 3", "mfhi    $zero"):
        emit(f"        {insn}")
        check("$zero", 0)
    emit("        j       pass")
    emit("        nop")
    emit("        .section .rodata")
    emit('image_name: .asciz "alu"')
    # The source beside this script, or the file named as the argument.
    path = sys.argv[1] if len(sys.argv) > 1 else __file__.replace("alu_cases.py", "alu.s")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
