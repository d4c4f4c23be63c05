/*
 * A program of the tutorial's own: which value does an instruction read
 * right after a load into the same register? It prints that value's
 * character and an LF on the message port, then spins.
 *
 * Built without the image's linker script: its code starts at address 0,
 * where the board starts, and it takes no exception, so nothing needs to
 * be at 0x3C.
 */

#include "boot/memory_map.h"

        .equ    MSG_PORT, MEMORY_MAP_MSG_PORT

        .set    noreorder
        .set    nomacro

        .text
        .globl  start
start:
        /* t1 <- '0', the register's old value. */
        ori     $t1, $zero, '0'
        /* t1 <- '1', the word at value. */
        lui     $t0, %hi(value)
        lw      $t1, %lo(value)($t0)
        /* The load's delay slot: the byte of t1 to the message port. */
        sb      $t1, MSG_PORT($zero)
        /* An LF ends the line. */
        ori     $t2, $zero, '\n'
        sb      $t2, MSG_PORT($zero)
spin:
        j       spin
        nop                             /* delay slot */

        .data
        .align  2
value:
        .word   '1'
