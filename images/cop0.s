# The coprocessor 0 test image: MFC0 and MTC0 on every register the board
# has (Status stored whole, only the software bits of Cause writable,
# BadVAddr and EPC not writable, PRId 0x200, the others reading 0), RFE
# popping the KU/IE stack once, in a delay slot and out of one, and the
# stack pushed on exception entry, with Cause, EPC and BadVAddr read back
# by MFC0 afterwards. Only the IE bits of the stack are used, so the core
# never leaves kernel mode.
        .include "common.inc"
        BOOT    record_exception

# STATUS_RFE before, after: RFE from Status `before` leaves `after`.
        .macro  STATUS_RFE before, after
        li      $t0, \before
        mtc0    $t0, $12
        rfe
        mfc0    $t1, $12
        CHECK   $t1, \after
        .endm

# STATUS_PUSH before, pushed: an exception taken under Status `before`
# enters with `pushed`; the handler's RFE gives `before` with its old pair
# (bits 5:4) replaced by the pushed one's.
        .macro  STATUS_PUSH before, pushed
        li      $t0, \before
        mtc0    $t0, $12
        EXPECT_EXCEPTION 1f
        syscall
        NOT_REACHED
1:      CHECK_WORD EXC_STATUS, \pushed
        mfc0    $t1, $12
        CHECK   $t1, ((\pushed & ~0xf) | ((\pushed >> 2) & 0xf))
        .endm

        .globl  main
main:
        mfc0    $t1, $15
        CHECK   $t1, 0x200
        mfc0    $t1, $12
        CHECK   $t1, 0
        # Status is stored whole.
        .irp    value, 0x10000000, 0x0000ff00, 0x1000ff3c, 0x00400000, 0xf0000000, 0x00000015, 0
        li      $t0, \value
        mtc0    $t0, $12
        mfc0    $t1, $12
        CHECK   $t1, \value
        .endr
        # Cause: only IP1-IP0 take a write; IP2 is the interrupt line's.
        li      $t0, 0xffffffff
        mtc0    $t0, $13
        mfc0    $t1, $13
        CHECK   $t1, 0x300
        ori     $t0, $zero, 0x100
        mtc0    $t0, $13
        mfc0    $t1, $13
        CHECK   $t1, 0x100
        mtc0    $zero, $13
        mfc0    $t1, $13
        CHECK   $t1, 0
        # BadVAddr and EPC ignore writes; the other registers read 0.
        li      $t0, 0x12345678
        .irp    reg, 8, 14, 0, 3, 9, 31
        mtc0    $t0, $\reg
        mfc0    $t1, $\reg
        CHECK   $t1, 0
        .endr
        # MFC0 into $zero is dropped.
        mfc0    $zero, $15
        CHECK   $zero, 0

        # RFE pops the stack once; the old pair stays.
        STATUS_RFE 0x10, 0x14
        STATUS_RFE 0x14, 0x15
        STATUS_RFE 0x04, 0x01
        STATUS_RFE 0x11, 0x14
        STATUS_RFE 0x00, 0x00
        STATUS_RFE 0x1000ff10, 0x1000ff14
        # Two in a row pop twice.
        li      $t0, 0x10
        mtc0    $t0, $12
        rfe
        rfe
        mfc0    $t1, $12
        CHECK   $t1, 0x15
        # RFE in a jump's delay slot.
        li      $t0, 0x10
        mtc0    $t0, $12
        la      $t2, 1f
        jr      $t2
        rfe
        NOT_REACHED
1:      mfc0    $t1, $12
        CHECK   $t1, 0x14
        mtc0    $zero, $12

        # Exception entry pushes the stack: kernel mode, interrupts off.
        STATUS_PUSH 0x00, 0x00
        STATUS_PUSH 0x01, 0x04
        STATUS_PUSH 0x05, 0x14
        STATUS_PUSH 0x10, 0x00
        STATUS_PUSH 0x15, 0x14
        STATUS_PUSH 0x1000ff01, 0x1000ff04
        mtc0    $zero, $12

        # Cause, EPC and BadVAddr as MFC0 reads them after the handler.
        EXPECT_EXCEPTION 1f
2:      syscall
        NOT_REACHED
1:      mfc0    $t1, $13
        CHECK   $t1, (EXC_SYS << CAUSE_EXC_SHIFT)
        mfc0    $t1, $14
        CHECK_ADDR $t1, 2b
        EXPECT_EXCEPTION 1f
2:      bne     $zero, $zero, 3f
        break
3:      NOT_REACHED
1:      mfc0    $t1, $13
        CHECK   $t1, ((1 << CAUSE_BD_SHIFT) | (EXC_BP << CAUSE_EXC_SHIFT))
        mfc0    $t1, $14
        CHECK_ADDR $t1, 2b
        li      $s0, 0x8000
        EXPECT_EXCEPTION 1f
        lw      $t2, 6($s0)
        NOT_REACHED
1:      mfc0    $t1, $8
        CHECK   $t1, 0x8006
        mfc0    $t1, $13
        CHECK   $t1, (EXC_ADEL << CAUSE_EXC_SHIFT)
        # The software bits survive an exception.
        ori     $t0, $zero, 0x200
        mtc0    $t0, $13
        EXPECT_EXCEPTION 1f
        sh      $t2, 9($s0)
        NOT_REACHED
1:      mfc0    $t1, $13
        CHECK   $t1, (0x200 | (EXC_ADES << CAUSE_EXC_SHIFT))
        mfc0    $t1, $8
        CHECK   $t1, 0x8009
        mtc0    $zero, $13
        j       pass
        nop

        .section .rodata
image_name: .asciz "cop0"
