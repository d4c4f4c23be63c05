/*
 * The image's two ways in: reset_entry at address 0 and exception_entry at
 * 0x3C, where the board delivers every exception and interrupt.
 *
 * reset_entry and idle_loop fill the fifteen words below 0x3C exactly, with
 * idle_loop's jump last; boot/image.ld asserts both addresses. Everything is
 * written under noreorder and nomacro, so each line is one instruction word
 * in the order shown, and each delay slot holds what its comment says.
 *
 * The .cfi_ directives tell a debugger how to find each routine's caller.
 * They place no byte in a loaded section: their frame information goes to
 * .eh_frame, which the linker script drops, or, when the debug file is
 * built (IMAGE_DEBUG_FILE), to .debug_frame, which is never loaded.
 */

#include "boot/memory_map.h"

        .equ    STACK_TOP, MEMORY_MAP_STACK_TOP
        .equ    CONSOLE_PORT, MEMORY_MAP_CONSOLE_PORT
        .equ    EXCEPTION_MARK, MEMORY_MAP_EXCEPTION_MARK

        .set    noreorder
        .set    nomacro
        .set    noat
#ifdef IMAGE_DEBUG_FILE
        .cfi_sections .debug_frame
#endif

        .section .text.boot, "ax", @progbits
        .align  2

        .globl  reset_entry
        .type   reset_entry, @function
reset_entry:
        .cfi_startproc
        /* Nothing called reset_entry: it is the outermost frame. */
        .cfi_undefined $ra
        /* 1. No data is addressed relative to gp. */
        move    $gp, $zero
        /* 2. The stack grows down from STACK_TOP. */
        ori     $sp, $zero, STACK_TOP
        /* 3. Zero the zero-initialised region [bss_start, bss_end) word by
         *    word; the linker script keeps both ends word-aligned. */
        lui     $t0, %hi(bss_start)
        addiu   $t0, $t0, %lo(bss_start)
        lui     $t1, %hi(bss_end)
        addiu   $t1, $t1, %lo(bss_end)
        b       .Lbss_test
        nop                             /* delay slot */
.Lbss_word:
        sw      $zero, 0($t0)
        addiu   $t0, $t0, 4
.Lbss_test:
        bne     $t0, $t1, .Lbss_word
        nop                             /* delay slot */
        /* 4. Call main, which never returns. */
        jal     main
        nop                             /* delay slot */
        .cfi_endproc
        .size   reset_entry, . - reset_entry

        /* 5. Should main return, spin here for ever. */
        .globl  idle_loop
        .type   idle_loop, @function
idle_loop:
        .cfi_startproc
        .cfi_undefined $ra
        j       idle_loop
        /* The delay slot is the first word of exception_entry, which runs on
         * every turn of this loop; it only loads k0, which is harmless. */
        .cfi_endproc
        .size   idle_loop, . - idle_loop

/*
 * Entered on any exception or interrupt. It saves nothing and touches only
 * k0, k1, CONSOLE_PORT and Status. Execution resumes at EPC itself, so the
 * interrupted instruction runs again; Cause is not read.
 */
        .globl  exception_entry
        .type   exception_entry, @function
exception_entry:
        .cfi_startproc
        /* The interrupted code resumes at EPC, which call-frame information
         * cannot name (ra is the interrupted code's own), so a backtrace
         * ends here. */
        .cfi_undefined $ra
        /* 1. k0 <- CONSOLE_PORT. */
        ori     $k0, $zero, CONSOLE_PORT
        /* 2. k1 <- EXCEPTION_MARK, ".". */
        ori     $k1, $zero, EXCEPTION_MARK
        /* 3. One "." to the console port. */
        sb      $k1, 0($k0)
        /* 4. k1 <- EPC (coprocessor-0 register 14). */
        mfc0    $k1, $14
        /* 5. k0 <- 1: interrupts enabled, kernel mode, all masks clear. It
         *    sits in the MFC0's load delay slot and does not read k1, so the
         *    image runs the same on a core without interlocks (an R3000). */
        ori     $k0, $zero, 1
        /* 6. Return to EPC ... */
        jr      $k1
        /* ... writing Status (coprocessor-0 register 12) in the delay slot. */
        mtc0    $k0, $12
        .cfi_endproc
        .size   exception_entry, . - exception_entry

/* The image needs no executable stack. */
        .section .note.GNU-stack, "", @progbits
