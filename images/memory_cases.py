#!/usr/bin/env python3
"""Writes memory.s, the load and store test image: every load and store
width at every offset, LWL/LWR/SWL/SWR at every offset, sign and zero
extension at the edge values, and the same at the edges of RAM and beside
the message port. The expected values come from a model of memory kept
here, byte by byte. Run it again after changing the cases:
python3 memory_cases.py [OUTPUT]"""

import sys

M = 0xFFFFFFFF
mem = {}
out = []
emit = out.append


def word(a):
    return int.from_bytes(bytes(mem.get(a + i, 0) for i in range(4)), "big")


def put(a, n, value):
    for i in range(n):
        mem[a + i] = (value >> (8 * (n - 1 - i))) & 0xFF


def li(reg, v):
    emit(f"        li      {reg}, 0x{v & M:08x}")


def check(reg, v):
    emit(f"        CHECK   {reg}, 0x{v & M:08x}")


def sext(v, bits):
    return (v - (1 << bits)) & M if v & (1 << (bits - 1)) else v


def base_for(a):
    """A base register value and offset for address a, offsets both ways."""
    return (a + 0x100) & ~3, a - ((a + 0x100) & ~3)


def access(insn, a, reg="$t2"):
    base, off = base_for(a)
    li("$s0", base)
    emit(f"        {insn:<7} {reg}, {off}($s0)")


def sw(a, v):
    li("$t1", v)
    access("sw", a, "$t1")
    put(a, 4, v)


def loads_everywhere(w):
    """Every load of every width at every offset of the word at w."""
    for o in range(4):
        access("lb", w + o)
        check("$t2", sext(mem[w + o], 8))
        access("lbu", w + o)
        check("$t2", mem[w + o])
    for o in (0, 2):
        h = (mem[w + o] << 8) | mem[w + o + 1]
        access("lh", w + o)
        check("$t2", sext(h, 16))
        access("lhu", w + o)
        check("$t2", h)
    access("lw", w)
    check("$t2", word(w))


def unaligned_loads(w, preset):
    for o in range(4):
        a = w + o
        li("$t2", preset)
        access("lwl", a)
        n = 4 - o  # bytes from a to the end of its word, into the high end
        v = 0
        for i in range(n):
            v = (v << 8) | mem[a + i]
        keep = (1 << (8 * o)) - 1
        check("$t2", (v << (8 * o)) | (preset & keep))
        li("$t2", preset)
        access("lwr", a)
        n = o + 1  # bytes from the word's start to a, into the low end
        v = 0
        for i in range(n):
            v = (v << 8) | mem[w + i]
        keep = M ^ ((1 << (8 * n)) - 1)
        check("$t2", v | (preset & keep))


def unaligned_stores(w, fill, value):
    for o in range(4):
        a = w + o
        sw(w, fill)
        li("$t1", value)
        access("swl", a, "$t1")
        n = 4 - o
        put(a, n, value >> (8 * (4 - n)))
        access("lw", w)
        check("$t2", word(w))
        sw(w, fill)
        li("$t1", value)
        access("swr", a, "$t1")
        n = o + 1
        put(w, n, value & ((1 << (8 * n)) - 1))
        access("lw", w)
        check("$t2", word(w))


def narrow_stores(w, fill, value):
    for o in range(4):
        sw(w, fill)
        li("$t1", value)
        access("sb", w + o, "$t1")
        put(w + o, 1, value & 0xFF)
        access("lw", w)
        check("$t2", word(w))
    for o in (0, 2):
        sw(w, fill)
        li("$t1", value)
        access("sh", w + o, "$t1")
        put(w + o, 2, value & 0xFFFF)
        access("lw", w)
        check("$t2", word(w))


def main():
    emit("# The load and store test image, written by memory_cases.py: every")
    emit("# width at every offset with sign and zero extension, LWL/LWR/SWL/SWR")
    emit("# at every offset, and the same at the edges of RAM and beside the")
    emit("# message port (whose own byte is left to exceptions.s).")
    emit('        .include "common.inc"')
    emit("        BOOT    record_exception")
    emit("        .globl  main")
    emit("main:")
    for w, v in ((0x8000, 0x8192A3B4), (0x8004, 0x7F807FFF), (0x8008, 0x00FF0080)):
        sw(w, v)
        loads_everywhere(w)
    sw(0x8010, 0x00112233)
    sw(0x8014, 0x44556677)
    unaligned_loads(0x8010, 0xAABBCCDD)
    unaligned_loads(0x8014, 0x8899AABB)
    # An unaligned word, read and written with the pairs compilers use.
    for o in range(1, 4):
        li("$t2", 0)
        access("lwl", 0x8010 + o)
        access("lwr", 0x8010 + o + 3)
        check("$t2", int.from_bytes(bytes(mem[0x8010 + o + i] for i in range(4)), "big"))
    unaligned_stores(0x8020, 0xAABBCCDD, 0x11223344)
    narrow_stores(0x8030, 0x01020304, 0xF0E1D2C3)
    for o in range(1, 4):
        sw(0x8040, 0)
        sw(0x8044, 0)
        li("$t1", 0xCAFEF00D)
        access("swl", 0x8040 + o, "$t1")
        access("swr", 0x8040 + o + 3, "$t1")
        for i in range(4):
            mem[0x8040 + o + i] = (0xCAFEF00D >> (24 - 8 * i)) & 0xFF
        access("lw", 0x8040)
        check("$t2", word(0x8040))
        access("lw", 0x8044)
        check("$t2", word(0x8044))
    # The last word of RAM, and the bytes around the message port.
    top = 0xFFEC
    sw(top, 0x89ABCDEF)
    loads_everywhere(top)
    unaligned_loads(top, 0x01234567)
    unaligned_stores(top, 0x5A5AA5A5, 0xDEADBEEF)
    narrow_stores(top, 0x01020304, 0x808080FF)
    sw(0xFEC, 0xFEEDFACE)
    loads_everywhere(0xFEC)
    unaligned_loads(0xFEC, 0x11111111)
    unaligned_stores(0xFEC, 0x22222222, 0x9ABCDEF0)
    # 0xFF1-0xFF3: the port's word, without the port's byte.
    for a, v in ((0xFF1, 0x81), (0xFF2, 0x7E), (0xFF3, 0xC3)):
        li("$t1", v)
        access("sb", a, "$t1")
        put(a, 1, v)
    for a in (0xFF1, 0xFF2, 0xFF3):
        access("lb", a)
        check("$t2", sext(mem[a], 8))
        access("lbu", a)
        check("$t2", mem[a])
    access("lh", 0xFF2)
    check("$t2", sext((mem[0xFF2] << 8) | mem[0xFF3], 16))
    li("$t1", 0xA55A)
    access("sh", 0xFF2, "$t1")
    put(0xFF2, 2, 0xA55A)
    access("lhu", 0xFF2)
    check("$t2", 0xA55A)
    for o in (1, 2, 3):
        li("$t2", 0x33333333)
        access("lwl", 0xFF0 + o)
        n = 4 - o
        v = 0
        for i in range(n):
            v = (v << 8) | mem[0xFF0 + o + i]
        check("$t2", (v << (8 * o)) | (0x33333333 & ((1 << (8 * o)) - 1)))
    li("$t1", 0xC0FFEE00)
    access("swl", 0xFF1, "$t1")
    put(0xFF1, 3, 0xC0FFEE)
    access("lbu", 0xFF3)
    check("$t2", 0xEE)
    access("lhu", 0xFF2)
    check("$t2", 0xFFEE)
    # Offsets at the ends of their range from one base.
    li("$s0", 0x9000 - 0x7FFC)
    li("$t1", 0x13579BDF)
    emit("        sw      $t1, 0x7ffc($s0)")
    li("$s1", 0x9000 + 0x8000)
    emit("        lw      $t2, -0x8000($s1)")
    check("$t2", 0x13579BDF)
    # A load into $zero leaves it zero.
    emit("        lw      $zero, -0x8000($s1)")
    check("$zero", 0)
    emit("        j       pass")
    emit("        nop")
    emit("        .section .rodata")
    emit('image_name: .asciz "memory"')
    # The source beside this script, or the file named as the argument.
    path = sys.argv[1] if len(sys.argv) > 1 else __file__.replace("memory_cases.py", "memory.s")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
