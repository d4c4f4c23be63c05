# The interrupt test image. Run it with an interrupt request every 100
# instructions and Status 0 at reset (`thrice run interrupts.elf --tick 100
# --lines 1`; under the example core's simulation, `--irq-every 100`).
#
# Masked: with Status.IEc 0 the request shows in Cause.IP2 and is not taken,
# and requests made while masked merge into one. Taken: setting IEc takes it
# at once, before the next instruction, with EPC naming that instruction,
# the KU/IE stack pushed, and IP2 cleared by taking it. Then a loop of a
# branch and its delay slot runs with interrupts on until requests have
# hit both, and every interrupt taken in the delay slot has Cause.BD set
# and EPC naming the branch; the handler resumes at EPC each time, so the
# loop runs exactly as without interrupts.
        .include "common.inc"
        BOOT    interrupt_handler

        .equ    IRQ_BD, SCRATCH             # interrupts taken in a delay slot
        .equ    IRQ_PLAIN, SCRATCH + 4      # and out of one
        .equ    IRQ_BD_WRONG, SCRATCH + 8   # BD set, EPC not the branch
        .equ    IRQ_BD_EPC, SCRATCH + 12    # EPC of the last with BD

# Interrupts are counted and resumed at EPC; any other exception goes to
# the recorder. Like every image it is hazard-free (see common.inc): k0 and
# k1 take turns after each load and MFC0. It runs 19 instructions for an
# interrupt out of a delay slot and 24 for one in a delay slot, whose
# parity makes the requests alternate between the loop's branch and slot.
interrupt_handler:
        mfc0    $k0, $13
        mfc0    $k1, $12
        sw      $k0, EXC_CAUSE($zero)
        sw      $k1, EXC_STATUS($zero)
        andi    $k1, $k0, 0x7c
        bne     $k1, $zero, record_exception
        mfc0    $k1, $14                # delay slot: EPC
        bltz    $k0, 1f                 # Cause.BD
        sw      $k1, EXC_EPC($zero)     # delay slot
        lw      $k0, EXC_COUNT($zero)
        lw      $k1, IRQ_PLAIN($zero)
        addiu   $k0, $k0, 1
        addiu   $k1, $k1, 1
        sw      $k0, EXC_COUNT($zero)
        mfc0    $k0, $14
        b       2f
        sw      $k1, IRQ_PLAIN($zero)   # delay slot
1:      lw      $k0, EXC_COUNT($zero)
        lw      $k1, IRQ_BD($zero)
        addiu   $k0, $k0, 1
        addiu   $k1, $k1, 1
        sw      $k0, EXC_COUNT($zero)
        sw      $k1, IRQ_BD($zero)
        mfc0    $k1, $14
        la      $k0, loop
        sw      $k1, IRQ_BD_EPC($zero)
        beq     $k0, $k1, 3f
        or      $k0, $k1, $zero         # delay slot: k0 <- EPC
        lw      $k1, IRQ_BD_WRONG($zero)
        nop                             # load delay slot
        addiu   $k1, $k1, 1
        sw      $k1, IRQ_BD_WRONG($zero)
3:      nop                             # keeps the length at 24
2:      jr      $k0
        rfe

        .globl  main
main:
        sw      $zero, EXC_COUNT($zero)
        sw      $zero, IRQ_BD($zero)
        sw      $zero, IRQ_PLAIN($zero)
        sw      $zero, IRQ_BD_WRONG($zero)
        # Masked: wait for a request to show in Cause.IP2.
        ori     $t0, $zero, 1000
1:      mfc0    $t1, $13
        addiu   $t0, $t0, -1
        andi    $t1, $t1, CAUSE_IP2
        bne     $t1, $zero, 2f
        nop
        bne     $t0, $zero, 1b
        nop
        NOT_REACHED
2:      CHECK_WORD EXC_COUNT, 0
        mfc0    $t1, $13
        CHECK   $t1, CAUSE_IP2
        # Another request comes while masked, and merges with the first.
        ori     $t0, $zero, 60
1:      bne     $t0, $zero, 1b
        addiu   $t0, $t0, -1
        CHECK_WORD EXC_COUNT, 0
        mfc0    $t1, $13
        CHECK   $t1, CAUSE_IP2

        # Taken as soon as IEc is set: the victim is the next instruction,
        # which runs after the handler returns.
        or      $s1, $zero, $zero
        ori     $t0, $zero, 1
        mtc0    $t0, $12
victim: ori     $s1, $zero, 7
        mtc0    $zero, $12
        mfc0    $s3, $13                # no request left
        CHECK_WORD EXC_COUNT, 1
        lw      $t8, EXC_EPC($zero)
        CHECK_ADDR $t8, victim
        CHECK_WORD EXC_CAUSE, 0
        CHECK_WORD EXC_STATUS, 0x4
        CHECK   $s1, 7
        CHECK   $s3, 0

        # A branch and its delay slot, with interrupts on, until requests
        # have hit both.
        sw      $zero, EXC_COUNT($zero)
        ori     $t0, $zero, 1
        mtc0    $t0, $12
        ori     $t0, $zero, 700
        or      $s2, $zero, $zero
loop:   bgtz    $t0, loop
        addiu   $t0, $t0, -1
        mtc0    $zero, $12
        CHECK   $t0, 0xffffffff
        lw      $t1, IRQ_BD($zero)
        lw      $t2, IRQ_PLAIN($zero)
        sltu    $t1, $zero, $t1
        CHECK   $t1, 1
        sltu    $t2, $zero, $t2
        CHECK   $t2, 1
        CHECK_WORD IRQ_BD_WRONG, 0
        lw      $t8, IRQ_BD_EPC($zero)
        CHECK_ADDR $t8, loop
        j       pass
        nop

        .section .rodata
image_name: .asciz "interrupts"
