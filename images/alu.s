# The arithmetic test image, written by alu_cases.py: every MIPS-I
# integer ALU, shift, multiply and divide instruction over edge values.
# ADD, ADDI and SUB appear here only where they do not overflow (the
# overflow traps are in exceptions.s).
        .include "common.inc"
        BOOT    record_exception
        .globl  main
main:
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x92345677
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba97
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x92345677
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x2468acf0
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x11111110
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba97
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        addu    $t2, $t0, $t1
        CHECK   $t2, 0x11111110
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        addu    $t2, $t0, $t1
        CHECK   $t2, 0xfdb97530
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xedcba988
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x01234568
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000002
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xedcba989
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x01234569
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x81234567
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x6dcba988
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x81234568
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x92345679
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x13579be0
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba99
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        subu    $t2, $t0, $t1
        CHECK   $t2, 0xeca86420
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        subu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12141218
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        and     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        and     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        and     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        and     $t2, $t0, $t1
        CHECK   $t2, 0x12141218
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        and     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfefcfef8
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        or      $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfefcfef8
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        or      $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x81234567
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xece8ece0
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x81234567
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        xor     $t2, $t0, $t1
        CHECK   $t2, 0xece8ece0
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        xor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba986
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234566
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba986
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01030107
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234566
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01030107
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        nor     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        slt     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        sltu    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba97
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0x92345678
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x2468acf0
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0x11111110
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        add     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba97
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        add     $t2, $t0, $t1
        CHECK   $t2, 0x11111110
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        add     $t2, $t0, $t1
        CHECK   $t2, 0xfdb97530
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xedcba988
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x01234568
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x80000002
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xedcba989
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x01234569
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xedcba987
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x6dcba987
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x81234568
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x92345679
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x13579be0
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x7edcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        sub     $t2, $t0, $t1
        CHECK   $t2, 0xeca86420
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        sub     $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        addiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x00007fff
        li      $t0, 0x00000000
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0xffff8000
        li      $t0, 0x00000000
        addiu   $t2, $t0, -1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x00000001
        addiu   $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x00008000
        li      $t0, 0x00000001
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0xffff8001
        li      $t0, 0x00000001
        addiu   $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x00005a5b
        li      $t0, 0xffffffff
        addiu   $t2, $t0, 0
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x00007ffe
        li      $t0, 0xffffffff
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0xffff7fff
        li      $t0, 0xffffffff
        addiu   $t2, $t0, -1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x00005a59
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, 0
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x80007ffe
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0x7fff7fff
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, -1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x80005a59
        li      $t0, 0x80000000
        addiu   $t2, $t0, 0
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x80007fff
        li      $t0, 0x80000000
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0x7fff8000
        li      $t0, 0x80000000
        addiu   $t2, $t0, -1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x80005a5a
        li      $t0, 0x12345678
        addiu   $t2, $t0, 0
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        addiu   $t2, $t0, 1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0x1234d677
        li      $t0, 0x12345678
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0x1233d678
        li      $t0, 0x12345678
        addiu   $t2, $t0, -1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0x1234b0d2
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, 0
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, 1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, 32767
        CHECK   $t2, 0xfedd3a97
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, -32768
        CHECK   $t2, 0xfedc3a98
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, -1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        addiu   $t2, $t0, 23130
        CHECK   $t2, 0xfedd14f2
        li      $t0, 0x00000000
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        slti    $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        slti    $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        slti    $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        slti    $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        slti    $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        slti    $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, 32767
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, -32768
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, -1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        sltiu   $t2, $t0, 23130
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007fff
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00008000
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ffff
        li      $t0, 0xffffffff
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007fff
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00008000
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ffff
        li      $t0, 0x7fffffff
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x80000000
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00005678
        li      $t0, 0x12345678
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x00005678
        li      $t0, 0x12345678
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005258
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00003a98
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0x8000
        CHECK   $t2, 0x00008000
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ba98
        li      $t0, 0xfedcba98
        andi    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00001a18
        li      $t0, 0x00000000
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007fff
        li      $t0, 0x00000000
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0x00008000
        li      $t0, 0x00000000
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ffff
        li      $t0, 0x00000000
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x00000001
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007fff
        li      $t0, 0x00000001
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0x00008001
        li      $t0, 0x00000001
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ffff
        li      $t0, 0x00000001
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5b
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x80000000
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0x80007fff
        li      $t0, 0x80000000
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0x80008000
        li      $t0, 0x80000000
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0x8000ffff
        li      $t0, 0x80000000
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0x80005a5a
        li      $t0, 0x12345678
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0x12347fff
        li      $t0, 0x12345678
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0x1234d678
        li      $t0, 0x12345678
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0x1234ffff
        li      $t0, 0x12345678
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0x12345e7a
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0x0000
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0x0001
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0x7fff
        CHECK   $t2, 0xfedcffff
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0x8000
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0xffff
        CHECK   $t2, 0xfedcffff
        li      $t0, 0xfedcba98
        ori     $t2, $t0, 0x5a5a
        CHECK   $t2, 0xfedcfada
        li      $t0, 0x00000000
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007fff
        li      $t0, 0x00000000
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0x00008000
        li      $t0, 0x00000000
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0x0000ffff
        li      $t0, 0x00000000
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x00000001
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0x00007ffe
        li      $t0, 0x00000001
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0x00008001
        li      $t0, 0x00000001
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0x0000fffe
        li      $t0, 0x00000001
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x00005a5b
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0xffff8000
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0xffff7fff
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0xffff0000
        li      $t0, 0xffffffff
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0xffffa5a5
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0x7fff8000
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0x7fff7fff
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0x7fff0000
        li      $t0, 0x7fffffff
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x7fffa5a5
        li      $t0, 0x80000000
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0x80007fff
        li      $t0, 0x80000000
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0x80008000
        li      $t0, 0x80000000
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0x8000ffff
        li      $t0, 0x80000000
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x80005a5a
        li      $t0, 0x12345678
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0x12342987
        li      $t0, 0x12345678
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0x1234d678
        li      $t0, 0x12345678
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0x1234a987
        li      $t0, 0x12345678
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0x12340c22
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0x0000
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0x0001
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0x7fff
        CHECK   $t2, 0xfedcc567
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0x8000
        CHECK   $t2, 0xfedc3a98
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0xffff
        CHECK   $t2, 0xfedc4567
        li      $t0, 0xfedcba98
        xori    $t2, $t0, 0x5a5a
        CHECK   $t2, 0xfedce0c2
        li      $t0, 0x00000000
        addi    $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        addi    $t2, $t0, 1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        addi    $t2, $t0, 32767
        CHECK   $t2, 0x00007fff
        li      $t0, 0x00000000
        addi    $t2, $t0, -32768
        CHECK   $t2, 0xffff8000
        li      $t0, 0x00000000
        addi    $t2, $t0, -1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        addi    $t2, $t0, 23130
        CHECK   $t2, 0x00005a5a
        li      $t0, 0x00000001
        addi    $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        addi    $t2, $t0, 1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        addi    $t2, $t0, 32767
        CHECK   $t2, 0x00008000
        li      $t0, 0x00000001
        addi    $t2, $t0, -32768
        CHECK   $t2, 0xffff8001
        li      $t0, 0x00000001
        addi    $t2, $t0, -1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        addi    $t2, $t0, 23130
        CHECK   $t2, 0x00005a5b
        li      $t0, 0xffffffff
        addi    $t2, $t0, 0
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        addi    $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        addi    $t2, $t0, 32767
        CHECK   $t2, 0x00007ffe
        li      $t0, 0xffffffff
        addi    $t2, $t0, -32768
        CHECK   $t2, 0xffff7fff
        li      $t0, 0xffffffff
        addi    $t2, $t0, -1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        addi    $t2, $t0, 23130
        CHECK   $t2, 0x00005a59
        li      $t0, 0x7fffffff
        addi    $t2, $t0, 0
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        addi    $t2, $t0, -32768
        CHECK   $t2, 0x7fff7fff
        li      $t0, 0x7fffffff
        addi    $t2, $t0, -1
        CHECK   $t2, 0x7ffffffe
        li      $t0, 0x80000000
        addi    $t2, $t0, 0
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        addi    $t2, $t0, 1
        CHECK   $t2, 0x80000001
        li      $t0, 0x80000000
        addi    $t2, $t0, 32767
        CHECK   $t2, 0x80007fff
        li      $t0, 0x80000000
        addi    $t2, $t0, 23130
        CHECK   $t2, 0x80005a5a
        li      $t0, 0x12345678
        addi    $t2, $t0, 0
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        addi    $t2, $t0, 1
        CHECK   $t2, 0x12345679
        li      $t0, 0x12345678
        addi    $t2, $t0, 32767
        CHECK   $t2, 0x1234d677
        li      $t0, 0x12345678
        addi    $t2, $t0, -32768
        CHECK   $t2, 0x1233d678
        li      $t0, 0x12345678
        addi    $t2, $t0, -1
        CHECK   $t2, 0x12345677
        li      $t0, 0x12345678
        addi    $t2, $t0, 23130
        CHECK   $t2, 0x1234b0d2
        li      $t0, 0xfedcba98
        addi    $t2, $t0, 0
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        addi    $t2, $t0, 1
        CHECK   $t2, 0xfedcba99
        li      $t0, 0xfedcba98
        addi    $t2, $t0, 32767
        CHECK   $t2, 0xfedd3a97
        li      $t0, 0xfedcba98
        addi    $t2, $t0, -32768
        CHECK   $t2, 0xfedc3a98
        li      $t0, 0xfedcba98
        addi    $t2, $t0, -1
        CHECK   $t2, 0xfedcba97
        li      $t0, 0xfedcba98
        addi    $t2, $t0, 23130
        CHECK   $t2, 0xfedd14f2
        lui     $t2, 0x0000
        CHECK   $t2, 0x00000000
        lui     $t2, 0x0001
        CHECK   $t2, 0x00010000
        lui     $t2, 0x7fff
        CHECK   $t2, 0x7fff0000
        lui     $t2, 0x8000
        CHECK   $t2, 0x80000000
        lui     $t2, 0xffff
        CHECK   $t2, 0xffff0000
        lui     $t2, 0x5a5a
        CHECK   $t2, 0x5a5a0000
        li      $t0, 0x00000000
        sll     $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sll     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sll     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sll     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sll     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sll     $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sll     $t2, $t0, 1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        sll     $t2, $t0, 4
        CHECK   $t2, 0x00000010
        li      $t0, 0x00000001
        sll     $t2, $t0, 16
        CHECK   $t2, 0x00010000
        li      $t0, 0x00000001
        sll     $t2, $t0, 31
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        sll     $t2, $t0, 0
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        sll     $t2, $t0, 1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        sll     $t2, $t0, 4
        CHECK   $t2, 0xfffffff0
        li      $t0, 0xffffffff
        sll     $t2, $t0, 16
        CHECK   $t2, 0xffff0000
        li      $t0, 0xffffffff
        sll     $t2, $t0, 31
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        sll     $t2, $t0, 0
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        sll     $t2, $t0, 1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x7fffffff
        sll     $t2, $t0, 4
        CHECK   $t2, 0xfffffff0
        li      $t0, 0x7fffffff
        sll     $t2, $t0, 16
        CHECK   $t2, 0xffff0000
        li      $t0, 0x7fffffff
        sll     $t2, $t0, 31
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        sll     $t2, $t0, 0
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        sll     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sll     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sll     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sll     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        sll     $t2, $t0, 0
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        sll     $t2, $t0, 1
        CHECK   $t2, 0x2468acf0
        li      $t0, 0x12345678
        sll     $t2, $t0, 4
        CHECK   $t2, 0x23456780
        li      $t0, 0x12345678
        sll     $t2, $t0, 16
        CHECK   $t2, 0x56780000
        li      $t0, 0x12345678
        sll     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sll     $t2, $t0, 0
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        sll     $t2, $t0, 1
        CHECK   $t2, 0xfdb97530
        li      $t0, 0xfedcba98
        sll     $t2, $t0, 4
        CHECK   $t2, 0xedcba980
        li      $t0, 0xfedcba98
        sll     $t2, $t0, 16
        CHECK   $t2, 0xba980000
        li      $t0, 0xfedcba98
        sll     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        srl     $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        srl     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        srl     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        srl     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        srl     $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        srl     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        srl     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        srl     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        srl     $t2, $t0, 0
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        srl     $t2, $t0, 1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        srl     $t2, $t0, 4
        CHECK   $t2, 0x0fffffff
        li      $t0, 0xffffffff
        srl     $t2, $t0, 16
        CHECK   $t2, 0x0000ffff
        li      $t0, 0xffffffff
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000001
        li      $t0, 0x7fffffff
        srl     $t2, $t0, 0
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        srl     $t2, $t0, 1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        srl     $t2, $t0, 4
        CHECK   $t2, 0x07ffffff
        li      $t0, 0x7fffffff
        srl     $t2, $t0, 16
        CHECK   $t2, 0x00007fff
        li      $t0, 0x7fffffff
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        srl     $t2, $t0, 0
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        srl     $t2, $t0, 1
        CHECK   $t2, 0x40000000
        li      $t0, 0x80000000
        srl     $t2, $t0, 4
        CHECK   $t2, 0x08000000
        li      $t0, 0x80000000
        srl     $t2, $t0, 16
        CHECK   $t2, 0x00008000
        li      $t0, 0x80000000
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000001
        li      $t0, 0x12345678
        srl     $t2, $t0, 0
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        srl     $t2, $t0, 1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        srl     $t2, $t0, 4
        CHECK   $t2, 0x01234567
        li      $t0, 0x12345678
        srl     $t2, $t0, 16
        CHECK   $t2, 0x00001234
        li      $t0, 0x12345678
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        srl     $t2, $t0, 0
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        srl     $t2, $t0, 1
        CHECK   $t2, 0x7f6e5d4c
        li      $t0, 0xfedcba98
        srl     $t2, $t0, 4
        CHECK   $t2, 0x0fedcba9
        li      $t0, 0xfedcba98
        srl     $t2, $t0, 16
        CHECK   $t2, 0x0000fedc
        li      $t0, 0xfedcba98
        srl     $t2, $t0, 31
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000000
        sra     $t2, $t0, 0
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sra     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sra     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sra     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        sra     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sra     $t2, $t0, 0
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        sra     $t2, $t0, 1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sra     $t2, $t0, 4
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sra     $t2, $t0, 16
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        sra     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        sra     $t2, $t0, 0
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        sra     $t2, $t0, 1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        sra     $t2, $t0, 4
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        sra     $t2, $t0, 16
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        sra     $t2, $t0, 31
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        sra     $t2, $t0, 0
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        sra     $t2, $t0, 1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        sra     $t2, $t0, 4
        CHECK   $t2, 0x07ffffff
        li      $t0, 0x7fffffff
        sra     $t2, $t0, 16
        CHECK   $t2, 0x00007fff
        li      $t0, 0x7fffffff
        sra     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        sra     $t2, $t0, 0
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        sra     $t2, $t0, 1
        CHECK   $t2, 0xc0000000
        li      $t0, 0x80000000
        sra     $t2, $t0, 4
        CHECK   $t2, 0xf8000000
        li      $t0, 0x80000000
        sra     $t2, $t0, 16
        CHECK   $t2, 0xffff8000
        li      $t0, 0x80000000
        sra     $t2, $t0, 31
        CHECK   $t2, 0xffffffff
        li      $t0, 0x12345678
        sra     $t2, $t0, 0
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        sra     $t2, $t0, 1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        sra     $t2, $t0, 4
        CHECK   $t2, 0x01234567
        li      $t0, 0x12345678
        sra     $t2, $t0, 16
        CHECK   $t2, 0x00001234
        li      $t0, 0x12345678
        sra     $t2, $t0, 31
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        sra     $t2, $t0, 0
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        sra     $t2, $t0, 1
        CHECK   $t2, 0xff6e5d4c
        li      $t0, 0xfedcba98
        sra     $t2, $t0, 4
        CHECK   $t2, 0xffedcba9
        li      $t0, 0xfedcba98
        sra     $t2, $t0, 16
        CHECK   $t2, 0xfffffedc
        li      $t0, 0xfedcba98
        sra     $t2, $t0, 31
        CHECK   $t2, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x00000001
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000002
        li      $t0, 0x00000001
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000010
        li      $t0, 0x00000001
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000008
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0xffffffff
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffff0
        li      $t0, 0xffffffff
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffff8
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffffe
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffff0
        li      $t0, 0x7fffffff
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfffffff8
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x2468acf0
        li      $t0, 0x12345678
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x2468acf0
        li      $t0, 0x12345678
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x23456780
        li      $t0, 0x12345678
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x91a2b3c0
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfdb97530
        li      $t0, 0xfedcba98
        li      $t1, 0x0000001f
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x00000020
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000021
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xfdb97530
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffe4
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xedcba980
        li      $t0, 0xfedcba98
        li      $t1, 0x80000003
        sllv    $t2, $t0, $t1
        CHECK   $t2, 0xf6e5d4c0
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0xffffffff
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x0fffffff
        li      $t0, 0xffffffff
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x1fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x07ffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x0fffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x40000000
        li      $t0, 0x80000000
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x40000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x08000000
        li      $t0, 0x80000000
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x10000000
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x12345678
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x02468acf
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7f6e5d4c
        li      $t0, 0xfedcba98
        li      $t1, 0x0000001f
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x00000020
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000021
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x7f6e5d4c
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffe4
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x0fedcba9
        li      $t0, 0xfedcba98
        li      $t1, 0x80000003
        srlv    $t2, $t0, $t1
        CHECK   $t2, 0x1fdb9753
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x3fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x07ffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x0fffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xc0000000
        li      $t0, 0x80000000
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xc0000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xf8000000
        li      $t0, 0x80000000
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xf0000000
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x091a2b3c
        li      $t0, 0x12345678
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x01234567
        li      $t0, 0x12345678
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0x02468acf
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xff6e5d4c
        li      $t0, 0xfedcba98
        li      $t1, 0x0000001f
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffffffff
        li      $t0, 0xfedcba98
        li      $t1, 0x00000020
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0x00000021
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xff6e5d4c
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffe4
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffedcba9
        li      $t0, 0xfedcba98
        li      $t1, 0x80000003
        srav    $t2, $t0, $t1
        CHECK   $t2, 0xffdb9753
        li      $t0, 0x00000000
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        li      $t0, 0x00000000
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000000
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0xffffffff
        li      $t0, 0x00000001
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0x00000001
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xffffffff
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        li      $t0, 0x00000001
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xfedcba98
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xfedcba98
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000000
        li      $t0, 0xffffffff
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xffffffff
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        li      $t0, 0xffffffff
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfffffffe
        CHECK   $t3, 0x00000001
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x80000001
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7ffffffe
        CHECK   $t3, 0x80000001
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000002
        li      $t0, 0xffffffff
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x00000001
        li      $t0, 0xffffffff
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xedcba988
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345677
        CHECK   $t3, 0xedcba988
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0123456f
        CHECK   $t3, 0x0000000e
        li      $t0, 0xffffffff
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x01234568
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba97
        CHECK   $t3, 0x01234568
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x01234567
        CHECK   $t3, 0x00000001
        li      $t0, 0x7fffffff
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0xffffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x80000001
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7ffffffe
        CHECK   $t3, 0x80000001
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x3fffffff
        CHECK   $t3, 0x00000001
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x3fffffff
        CHECK   $t3, 0x00000001
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xc0000000
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x3fffffff
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x00000000
        li      $t0, 0x7fffffff
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3b
        CHECK   $t3, 0xedcba988
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3b
        CHECK   $t3, 0xedcba988
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a2b7
        CHECK   $t3, 0x00000007
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a2b7
        CHECK   $t3, 0x00000007
        li      $t0, 0x7fffffff
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xff6e5d4c
        CHECK   $t3, 0x01234568
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7f6e5d4b
        CHECK   $t3, 0x01234568
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a27f
        CHECK   $t3, 0xffffff90
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x80000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x80000000
        CHECK   $t3, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        li      $t0, 0x80000000
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x80000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x80000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xc0000000
        CHECK   $t3, 0x80000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x3fffffff
        CHECK   $t3, 0x80000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x40000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x40000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0x80000000
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xf6e5d4c4
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3c
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xff6e5d48
        CHECK   $t3, 0xfffffff9
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a2b8
        CHECK   $t3, 0x00000007
        li      $t0, 0x80000000
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a2b4
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7f6e5d4c
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xff6e5d80
        CHECK   $t3, 0x00000070
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x80000000
        CHECK   $t3, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0xffffffff
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0xffffffff
        li      $t0, 0x12345678
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x12345678
        li      $t0, 0x12345678
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xedcba988
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345677
        CHECK   $t3, 0xedcba988
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xedcba988
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3b
        CHECK   $t3, 0xedcba988
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3b
        CHECK   $t3, 0xedcba988
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xf6e5d4c4
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x091a2b3c
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        li      $t0, 0x12345678
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x014b66dc
        CHECK   $t3, 0x1df4d840
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x014b66dc
        CHECK   $t3, 0x1df4d840
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0x12345678
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffeb4992
        CHECK   $t3, 0x35068740
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x121fa00a
        CHECK   $t3, 0x35068740
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x01234560
        CHECK   $t3, 0xfffffff1
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x12345678
        CHECK   $t3, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x00000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0xffffffff
        li      $t0, 0xfedcba98
        li      $t1, 0x00000001
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xfedcba98
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xfedcba98
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xfedcba98
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xfedcba98
        li      $t0, 0xfedcba98
        li      $t1, 0xffffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x01234568
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba97
        CHECK   $t3, 0x01234568
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x01234568
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0x00000000
        li      $t0, 0xfedcba98
        li      $t1, 0x7fffffff
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xff6e5d4c
        CHECK   $t3, 0x01234568
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7f6e5d4b
        CHECK   $t3, 0x01234568
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7edcba99
        CHECK   $t3, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x80000000
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x0091a2b4
        CHECK   $t3, 0x00000000
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7f6e5d4c
        CHECK   $t3, 0x00000000
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7edcba98
        CHECK   $t3, 0x00000001
        li      $t0, 0xfedcba98
        li      $t1, 0x12345678
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffeb4992
        CHECK   $t3, 0x35068740
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x121fa00a
        CHECK   $t3, 0x35068740
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfedcba98
        CHECK   $t3, 0x00000000
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000008
        CHECK   $t3, 0x0000000e
        li      $t0, 0xfedcba98
        li      $t1, 0xfedcba98
        mult    $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00014b66
        CHECK   $t3, 0xdd413a40
        multu   $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xfdbac096
        CHECK   $t3, 0xdd413a40
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        divu    $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0x00000001
        li      $t0, 0x00000007
        li      $t1, 0xfffffffe
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000001
        CHECK   $t3, 0xfffffffd
        li      $t0, 0xfffffff9
        li      $t1, 0x00000002
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xfffffffd
        li      $t0, 0xfffffff9
        li      $t1, 0xfffffffe
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0x00000003
        li      $t0, 0x80000001
        li      $t1, 0x00000003
        div     $zero, $t0, $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0xffffffff
        CHECK   $t3, 0xd5555556
        li      $t0, 0x00000000
        li      $t1, 0xffffffff
        mthi    $t0
        mtlo    $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x00000000
        CHECK   $t3, 0xffffffff
        li      $t0, 0x80000000
        li      $t1, 0x7fffffff
        mthi    $t0
        mtlo    $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x80000000
        CHECK   $t3, 0x7fffffff
        li      $t0, 0x7fffffff
        li      $t1, 0x80000000
        mthi    $t0
        mtlo    $t1
        mfhi    $t2
        mflo    $t3
        CHECK   $t2, 0x7fffffff
        CHECK   $t3, 0x80000000
        li      $t0, 0x12345678
        addu    $zero, $t0, $t0
        CHECK   $zero, 0x00000000
        ori     $zero, $t0, 1
        CHECK   $zero, 0x00000000
        lui     $zero, 0x8000
        CHECK   $zero, 0x00000000
        sll     $zero, $t0, 3
        CHECK   $zero, 0x00000000
        mfhi    $zero
        CHECK   $zero, 0x00000000
        j       pass
        nop
        .section .rodata
image_name: .asciz "alu"
