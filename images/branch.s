# The branch test image: every MIPS-I branch and jump, taken and not taken
# over the edge values of its condition, with its delay slot run in both
# cases; every link (JAL, JALR into ra and into another register, BLTZAL and
# BGEZAL taken and not taken) names the instruction after the delay slot.
        .include "common.inc"
        BOOT    record_exception

# BRANCH insn, taken: runs `insn 1f` with a delay slot that sets $s1, and
# checks that the slot ran and that the branch went where it should.
        .macro  BRANCH insn, taken
        or      $s1, $zero, $zero
        or      $s2, $zero, $zero
        \insn   1f
        ori     $s1, $zero, 1           # the delay slot, always run
        ori     $s2, $zero, 2           # run only when not taken
1:      CHECK   $s1, 1
        CHECK   $s2, (2 - 2 * \taken)
        .endm

# BRANCH_VALUES insn, value, taken: the condition's register $t0 holds value.
        .macro  BRANCH_ON value, insn, taken
        li      $t0, \value
        BRANCH  "\insn", \taken
        .endm

# CHECK_LINK reg, label: the register holds label + 8.
        .macro  CHECK_LINK reg, label
        addiu   $fp, $fp, 1
        la      $t9, \label + 8
        bne     \reg, $t9, check_failed
        or      $t8, \reg, $zero
        .endm

        .globl  main
main:
        li      $t1, 1
        # One-register conditions over the edge values: 0, 1, -1, the
        # largest and smallest word.
        BRANCH_ON 0, "bltz $t0,", 0
        BRANCH_ON 1, "bltz $t0,", 0
        BRANCH_ON 0xffffffff, "bltz $t0,", 1
        BRANCH_ON 0x7fffffff, "bltz $t0,", 0
        BRANCH_ON 0x80000000, "bltz $t0,", 1
        BRANCH_ON 0, "bgez $t0,", 1
        BRANCH_ON 1, "bgez $t0,", 1
        BRANCH_ON 0xffffffff, "bgez $t0,", 0
        BRANCH_ON 0x7fffffff, "bgez $t0,", 1
        BRANCH_ON 0x80000000, "bgez $t0,", 0
        BRANCH_ON 0, "blez $t0,", 1
        BRANCH_ON 1, "blez $t0,", 0
        BRANCH_ON 0xffffffff, "blez $t0,", 1
        BRANCH_ON 0x7fffffff, "blez $t0,", 0
        BRANCH_ON 0x80000000, "blez $t0,", 1
        BRANCH_ON 0, "bgtz $t0,", 0
        BRANCH_ON 1, "bgtz $t0,", 1
        BRANCH_ON 0xffffffff, "bgtz $t0,", 0
        BRANCH_ON 0x7fffffff, "bgtz $t0,", 1
        BRANCH_ON 0x80000000, "bgtz $t0,", 0
        # Two-register conditions: equal, different, different only in the
        # sign bit or the lowest bit.
        BRANCH_ON 1, "beq $t0, $t1,", 1
        BRANCH_ON 0, "beq $t0, $t1,", 0
        BRANCH_ON 0x80000001, "beq $t0, $t1,", 0
        BRANCH_ON 1, "bne $t0, $t1,", 0
        BRANCH_ON 0, "bne $t0, $t1,", 1
        BRANCH_ON 0x80000001, "bne $t0, $t1,", 1
        BRANCH  "beq $zero, $zero,", 1
        BRANCH  "bne $zero, $zero,", 0

        # Linking branches link whether taken or not.
        .irp    value, 0, 1, 0xffffffff, 0x80000000, 0x7fffffff
        li      $t0, \value
        or      $ra, $zero, $zero
        or      $s1, $zero, $zero
2:      bltzal  $t0, 1f
        ori     $s1, $zero, 1
1:      CHECK_LINK $ra, 2b
        CHECK   $s1, 1
        or      $ra, $zero, $zero
2:      bgezal  $t0, 1f
        ori     $s1, $zero, 2
1:      CHECK_LINK $ra, 2b
        CHECK   $s1, 2
        .endr
        # Taken and not, the direction checked too.
        li      $t0, -5
        or      $s2, $zero, $zero
        bltzal  $t0, 1f
        nop
        ori     $s2, $zero, 1
1:      CHECK   $s2, 0
        li      $t0, 5
        bltzal  $t0, 1f
        nop
        ori     $s2, $zero, 3
1:      CHECK   $s2, 3
        or      $s2, $zero, $zero
        bgezal  $zero, 1f
        nop
        ori     $s2, $zero, 1
1:      CHECK   $s2, 0

        # J and JAL, forward and backward.
        or      $s1, $zero, $zero
        j       1f
        ori     $s1, $zero, 1
        NOT_REACHED
2:      j       3f
        ori     $s1, $s1, 4
        NOT_REACHED
1:      j       2b
        ori     $s1, $s1, 2
        NOT_REACHED
3:      CHECK   $s1, 7
        or      $s1, $zero, $zero
2:      jal     1f
        ori     $s1, $zero, 1
        NOT_REACHED
1:      CHECK_LINK $ra, 2b
        CHECK   $s1, 1

        # JR and JALR: to a register's address; JALR into ra and into
        # others, with ra left alone then.
        la      $t0, 1f
        or      $s1, $zero, $zero
        jr      $t0
        ori     $s1, $zero, 1
        NOT_REACHED
1:      CHECK   $s1, 1
        la      $t0, 1f
        or      $ra, $zero, $zero
2:      jalr    $t0
        ori     $s1, $zero, 2
        NOT_REACHED
1:      CHECK_LINK $ra, 2b
        CHECK   $s1, 2
        li      $ra, 0x5a5a5a5a
        la      $t0, 1f
2:      jalr    $s3, $t0
        nop
        NOT_REACHED
1:      CHECK_LINK $s3, 2b
        CHECK   $ra, 0x5a5a5a5a
        la      $t0, 1f
2:      jalr    $t2, $t0
        nop
        NOT_REACHED
1:      CHECK_LINK $t2, 2b
        CHECK   $ra, 0x5a5a5a5a
        # A link to $zero is dropped.
        la      $t0, 1f
        jalr    $zero, $t0
        nop
        NOT_REACHED
1:      CHECK   $zero, 0

        # A call and return through a routine, and a branch in the delay
        # slot's shadow: the instruction after a taken branch's slot is the
        # target's, even when the target is the slot's own successor.
        jal     add_one
        ori     $a0, $zero, 41
        CHECK   $v0, 42
        beq     $zero, $zero, 1f
        ori     $s1, $zero, 9
1:      CHECK   $s1, 9
        # A backward loop, counted.
        ori     $t0, $zero, 10
        or      $s1, $zero, $zero
1:      addiu   $t0, $t0, -1
        bne     $t0, $zero, 1b
        addiu   $s1, $s1, 3
        CHECK   $s1, 30
        j       pass
        nop

add_one:
        jr      $ra
        addiu   $v0, $a0, 1

        .section .rodata
image_name: .asciz "branch"
