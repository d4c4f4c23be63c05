/*
 * The two message-port routines, in assembly because each byte costs here
 * what it costs nowhere else in the image: the compiler masks every byte
 * with andi before its sb (which stores only the low 8 bits anyway) and
 * leaves a nop after each load. Under noreorder and nomacro each line is one
 * instruction word, and no instruction reads the register that the load just
 * before it writes, so the routines run unchanged on a core with the R3000's
 * load delay.
 */

#include "boot/memory_map.h"

        .equ    MSG_PORT, MEMORY_MAP_MSG_PORT

        .set    noreorder
        .set    nomacro
        .set    noat

        .text
        .align  2

/* void msg_putc(int c): the low 8 bits of c to MSG_PORT. */
        .globl  msg_putc
        .type   msg_putc, @function
msg_putc:
        jr      $ra
        /* Delay slot: sb stores only the low 8 bits of a0. */
        sb      $a0, MSG_PORT($zero)
        .size   msg_putc, . - msg_putc

/*
 * void msg_puts(const char* s): every byte of s before its NUL to MSG_PORT,
 * then one 0x00. One turn of the loop per byte, the NUL included, so the
 * last turn stores the 0x00; no byte after the NUL is read.
 */
        .globl  msg_puts
        .type   msg_puts, @function
msg_puts:
        /* 1. v0 <- the next byte of s. */
        lb      $v0, 0($a0)
        /* 2. Step past it; this also fills the load's delay. */
        addiu   $a0, $a0, 1
        /* 3. Go round again unless it was the NUL ... */
        bnez    $v0, msg_puts
        /* ... storing it in the delay slot either way. */
        sb      $v0, MSG_PORT($zero)
        jr      $ra
        nop                             /* delay slot */
        .size   msg_puts, . - msg_puts

/* The image needs no executable stack. */
        .section .note.GNU-stack, "", @progbits
