# nest: the page's second image, a handler that keeps a frame for each
# level of exception, so that one exception can be taken inside another.
#
# main runs in user mode with interrupts on and makes a system call on each
# turn. The handler saves the registers it uses on the stack, decodes
# Cause.ExcCode, and for a system call raises a second exception, BREAK,
# inside itself: the KU/IE stack is pushed twice and holds all three pairs
# (old: user, interrupts on). Each level returns with JR and RFE in its
# delay slot, which pops one pair. The console port shows S, B and s for
# the two levels (I for an interrupt, ? for anything else); each turn ends
# with one line on the message port.
#
# Hazard-free: no load's or MFC0's destination is read by the instruction
# after it, and no branch sits in a delay slot.

        .set    noreorder
        .set    noat

        .equ    MSG_PORT, 0x0ff0
        .equ    CONSOLE_PORT, 0xffff
        .equ    STACK_TOP, 0xfff0
        .equ    EXC_SYS, 8
        .equ    EXC_BP, 9
        .equ    FRAME, 16

        .section .boot, "ax", @progbits
        .globl  reset_entry
reset_entry:
        # 1. The stack grows down from STACK_TOP.
        ori     $sp, $zero, STACK_TOP
        # 2. Status: the previous pair is user mode, interrupts on (KUp IEp).
        ori     $t0, $zero, 0x0c
        mtc0    $t0, $12
        ori     $t1, $zero, main
        # 3. Jump to main; RFE in the delay slot pops the stack, so main
        #    starts in user mode with interrupts on.
        jr      $t1
        rfe

        .org    0x3c
        .globl  exception_entry
exception_entry:
        # 1. A frame for this level; a nested exception makes its own.
        addiu   $sp, $sp, -FRAME
        # 2. Save the registers the handler uses.
        sw      $t0, 0($sp)
        sw      $t1, 4($sp)
        # 3. EPC and Cause; k0 is not read in its load delay slot.
        mfc0    $k0, $14
        mfc0    $k1, $13
        sw      $k0, 8($sp)
        # 4. Decode Cause.ExcCode (bits 6 to 2).
        andi    $t0, $k1, 0x7c
        srl     $t0, $t0, 2
        ori     $t1, $zero, EXC_SYS
        beq     $t0, $t1, on_syscall
        ori     $t1, $zero, EXC_BP      # delay slot: the next code to test
        beq     $t0, $t1, on_break
        ori     $k1, $zero, CONSOLE_PORT  # delay slot: both paths print
        beq     $t0, $zero, on_interrupt
        nop                             # delay slot
        # Anything else: "?", and resume past the victim.
        ori     $t1, $zero, '?'
        b       resume_after
        sb      $t1, 0($k1)             # delay slot
on_syscall:
        ori     $k1, $zero, CONSOLE_PORT
        ori     $t1, $zero, 'S'
        sb      $t1, 0($k1)
        # 5. A nested exception: BREAK pushes the KU/IE stack a second time.
        break
        # Back from the nested level, whose RFE popped one pair.
        ori     $k1, $zero, CONSOLE_PORT
        ori     $t1, $zero, 's'
        b       resume_after
        sb      $t1, 0($k1)             # delay slot
on_break:
        ori     $t1, $zero, 'B'
        b       resume_after
        sb      $t1, 0($k1)             # delay slot
on_interrupt:
        # An interrupt resumes the victim itself, which has not run.
        ori     $t1, $zero, 'I'
        sb      $t1, 0($k1)
        b       restore
        or      $t1, $zero, $zero       # delay slot: resume at EPC
resume_after:
        # A system call or a break resumes after itself.
        ori     $t1, $zero, 4
restore:
        # 6. EPC from the frame (a nested level overwrote the register),
        #    and the saved registers back.
        lw      $k0, 8($sp)
        lw      $t0, 0($sp)
        addu    $k0, $k0, $t1
        lw      $t1, 4($sp)
        addiu   $sp, $sp, FRAME
        # 7. Return, popping the KU/IE stack in the delay slot.
        jr      $k0
        rfe

        .text
        .globl  main
main:
        # User mode, interrupts on.
        ori     $s1, $zero, MSG_PORT
turn:
        # 1. A system call; its handler takes a break inside itself.
        syscall
        # 2. One line per turn: the turn's last digit, then LF.
        addiu   $s0, $s0, 1
        andi    $t2, $s0, 7
        addiu   $t2, $t2, '0'
        sb      $t2, 0($s1)
        ori     $t2, $zero, 10
        b       turn
        sb      $t2, 0($s1)             # delay slot: LF ends the line
