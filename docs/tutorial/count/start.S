/*
 * The tutorial's first exercise, answered: boot/start.S with an exception
 * entry that counts. Everything up to exception_entry is boot/start.S as it
 * is; the entry keeps the number of exceptions and interrupts taken in the
 * word exception_count and writes the count's last hexadecimal digit to the
 * console port where the demo writes ".": 1, 2, ... 9, a, ... f, 0, 1, ...
 *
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
         * every turn of this loop; it only sets k0, which is harmless. */
        .cfi_endproc
        .size   idle_loop, . - idle_loop

/*
 * Entered on any exception or interrupt. It saves nothing and touches only
 * k0, k1, exception_count, CONSOLE_PORT and Status. Execution resumes at
 * EPC itself, so the interrupted instruction runs again; Cause is not read.
 * No instruction reads the register that the load or MFC0 just before it
 * writes, so it runs the same with the R3000's load delay.
 */
        .globl  exception_entry
        .type   exception_entry, @function
exception_entry:
        .cfi_startproc
        .cfi_undefined $ra
        /* 1. k1 <- the count so far. */
        lui     $k0, %hi(exception_count)
        lw      $k1, %lo(exception_count)($k0)
        /* 2. k0 <- the counter's address; in the load's delay slot, and it
         *    does not read k1. */
        addiu   $k0, $k0, %lo(exception_count)
        /* 3. One more, stored back. */
        addiu   $k1, $k1, 1
        sw      $k1, 0($k0)
        /* 4. k1 <- the character of the count's last hexadecimal digit. */
        andi    $k1, $k1, 0xf
        lui     $k0, %hi(hex_digits)
        addu    $k0, $k0, $k1
        lbu     $k1, %lo(hex_digits)($k0)
        /* 5. k0 <- CONSOLE_PORT, in the load's delay slot. */
        ori     $k0, $zero, CONSOLE_PORT
        /* 6. The digit to the console port. */
        sb      $k1, 0($k0)
        /* 7. k1 <- EPC (coprocessor-0 register 14). */
        mfc0    $k1, $14
        /* 8. k0 <- 1: interrupts enabled, kernel mode; in the MFC0's delay. */
        ori     $k0, $zero, 1
        /* 9. Return to EPC ... */
        jr      $k1
        /* ... writing Status (coprocessor-0 register 12) in the delay slot. */
        mtc0    $k0, $12
        .cfi_endproc
        .size   exception_entry, . - exception_entry

/* The count, zeroed by reset_entry with the rest of the region. */
        .section .bss
        .align  2
        .globl  exception_count
        .type   exception_count, @object
exception_count:
        .space  4
        .size   exception_count, 4

/* The characters of the sixteen hexadecimal digits. */
        .section .rodata
        .type   hex_digits, @object
hex_digits:
        .ascii  "0123456789abcdef"
        .size   hex_digits, 16

/* The image needs no executable stack. */
        .section .note.GNU-stack, "", @progbits
