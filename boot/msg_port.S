/*
 * The two message-port routines, in assembly because every byte of the
 * stream passes through them and the compiler spends more on each than it
 * needs: it masks every byte with andi before its sb (which stores only the
 * low 8 bits anyway) and leaves a nop after each load. Under noreorder and nomacro each line is one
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
 * then one 0x00. Each byte is loaded, tested and stored, the NUL included,
 * so the last store is the 0x00.
 *
 * A string that starts on a word boundary, as every string of the image
 * does, goes sixteen bytes a turn: each byte is loaded while the one before
 * it is tested, three instructions a byte, and one more per sixteen bytes to
 * step a0. Every string of a number line ends within the first sixteen
 * bytes, so it never steps at all. The load of a byte runs one byte ahead
 * of its test, except across a word boundary: the first byte of a word is
 * loaded only once the last byte of the word before is known not to be the
 * NUL. So the loads may read up to three bytes past the NUL, but never past
 * the end of the NUL's own aligned word. On this board that is always memory
 * the string's own byte shares a word with: the RAM ends on a word boundary,
 * and MSG_PORT is the first byte of its word, so no byte after a string's
 * byte in the same word is a port. Any other string goes one byte at a time
 * and reads nothing past its NUL.
 */
        .globl  msg_puts
        .type   msg_puts, @function
msg_puts:
        /* t0 <- how far s lies past a word boundary; not 0: byte loop. */
        andi    $t0, $a0, 3
        bnez    $t0, .Lbyte_loaded
        /* Delay slot, and the first instruction of every turn of the word
         * loop: v0 <- byte 0 at a0. */
.Lword:
        lb      $v0, 0($a0)
        /* Each byte is tested two instructions after its load, and stored
         * in the delay slot of its test: the byte, or the closing 0x00. */
        lb      $v1, 1($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 0 */
        lb      $v0, 2($a0)
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 1 */
        lb      $v1, 3($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 2 */
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 3 */
        /* Word 1: its first byte only once byte 3 was not the NUL. */
        lb      $v0, 4($a0)
        lb      $v1, 5($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 4 */
        lb      $v0, 6($a0)
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 5 */
        lb      $v1, 7($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 6 */
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 7 */
        /* Word 2: its first byte only once byte 7 was not the NUL. */
        lb      $v0, 8($a0)
        lb      $v1, 9($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 8 */
        lb      $v0, 10($a0)
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 9 */
        lb      $v1, 11($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 10 */
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 11 */
        /* Word 3: its first byte only once byte 11 was not the NUL. */
        lb      $v0, 12($a0)
        lb      $v1, 13($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 12 */
        lb      $v0, 14($a0)
        beqz    $v1, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 13 */
        lb      $v1, 15($a0)
        beqz    $v0, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 14 */
        /* The next sixteen bytes; this also fills the last load's delay. */
        addiu   $a0, $a0, 16
        bnez    $v1, .Lword
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 15, or the 0x00 */
.Lreturn:
        jr      $ra
        nop                             /* delay slot */

/* A byte at a time. */
.Lbyte:
        /* v0 <- the next byte of s. */
        lb      $v0, 0($a0)
.Lbyte_loaded:
        /* Step past it; this also fills the load's delay. */
        addiu   $a0, $a0, 1
        /* Go round again unless it was the NUL ... */
        bnez    $v0, .Lbyte
        /* ... storing it in the delay slot either way; the next byte is
         * loaded only once this one is known not to be the NUL. */
        sb      $v0, MSG_PORT($zero)
        jr      $ra
        nop                             /* delay slot */
        .size   msg_puts, . - msg_puts

/* The image needs no executable stack. */
        .section .note.GNU-stack, "", @progbits
