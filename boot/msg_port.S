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
/* Frame information for a debugger, which no loaded section holds (see
 * start.S). Both routines are leaves: sp never moves and ra holds the
 * return address throughout. */
#ifdef IMAGE_DEBUG_FILE
        .cfi_sections .debug_frame
#endif

        .text
        .align  2

/* void msg_putc(int c): the low 8 bits of c to MSG_PORT. */
        .globl  msg_putc
        .type   msg_putc, @function
msg_putc:
        .cfi_startproc
        jr      $ra
        /* Delay slot: sb stores only the low 8 bits of a0. */
        sb      $a0, MSG_PORT($zero)
        .cfi_endproc
        .size   msg_putc, . - msg_putc

/*
 * void msg_puts(const char* s): every byte of s before its NUL to MSG_PORT,
 * then one 0x00. The 0x00 is the NUL itself: every byte is stored, the NUL
 * included, and the NUL last.
 *
 * A string that starts on a word boundary, as every string of the image
 * does, goes sixteen bytes a turn, three instructions a byte: each byte is
 * tested while the one before it is stored in the delay slot of the test,
 * and loaded two instructions before its test. A zero byte branches to the
 * return, whose delay slot stores it. A byte that is not the NUL is stored
 * by the test of the next byte, the sixteenth by the branch round the
 * loop. Every string of a number line ends within the first sixteen bytes.
 *
 * A byte is loaded one or two bytes ahead of its test, except across a word
 * boundary: the first byte of a word is loaded only once the last byte of
 * the word before is known not to be the NUL. So the loads may read up to
 * two bytes past the NUL, but never past the end of the NUL's own aligned
 * word. On this board that is always memory the string's own byte shares a
 * word with: the RAM ends on a word boundary, and MSG_PORT is the first byte
 * of its word, so no byte after a string's byte in the same word is a port.
 * Any other string goes one byte at a time and reads nothing past its NUL.
 */
        .globl  msg_puts
        .type   msg_puts, @function
msg_puts:
        .cfi_startproc
        /* t0 <- how far s lies past a word boundary; not 0: byte loop. */
        andi    $t0, $a0, 3
        bnez    $t0, .Lbyte_loaded
        /* Delay slot, and the first instruction of every turn of the word
         * loop: byte 0 into v0. Byte k goes into v0, v1, t0, t1 for k
         * modulo 4 of 0, 1, 2, 3. */
.Lword:
        lb      $v0, 0($a0)
        lb      $v1, 1($a0)
        beqz    $v0, .Lreturn
        lb      $t0, 2($a0)             /* delay slot: read either way, within byte 0's word */
        beqz    $v1, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 0 */
        lb      $t1, 3($a0)
        beqz    $t0, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 1 */
        beqz    $t1, .Lreturn
        sb      $t0, MSG_PORT($zero)    /* delay slot: byte 2 */
        /* Word 1: its first byte only once byte 3 was not the NUL. */
        lb      $v0, 4($a0)
        lb      $v1, 5($a0)
        beqz    $v0, .Lreturn
        sb      $t1, MSG_PORT($zero)    /* delay slot: byte 3 */
        lb      $t0, 6($a0)
        beqz    $v1, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 4 */
        lb      $t1, 7($a0)
        beqz    $t0, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 5 */
        beqz    $t1, .Lreturn
        sb      $t0, MSG_PORT($zero)    /* delay slot: byte 6 */
        /* Word 2: its first byte only once byte 7 was not the NUL. */
        lb      $v0, 8($a0)
        lb      $v1, 9($a0)
        beqz    $v0, .Lreturn
        sb      $t1, MSG_PORT($zero)    /* delay slot: byte 7 */
        lb      $t0, 10($a0)
        beqz    $v1, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 8 */
        lb      $t1, 11($a0)
        beqz    $t0, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 9 */
        beqz    $t1, .Lreturn
        sb      $t0, MSG_PORT($zero)    /* delay slot: byte 10 */
        /* Word 3: its first byte only once byte 11 was not the NUL. */
        lb      $v0, 12($a0)
        lb      $v1, 13($a0)
        beqz    $v0, .Lreturn
        sb      $t1, MSG_PORT($zero)    /* delay slot: byte 11 */
        lb      $t0, 14($a0)
        beqz    $v1, .Lreturn
        sb      $v0, MSG_PORT($zero)    /* delay slot: byte 12 */
        lb      $t1, 15($a0)
        beqz    $t0, .Lreturn
        sb      $v1, MSG_PORT($zero)    /* delay slot: byte 13 */
        beqz    $t1, .Lreturn
        sb      $t0, MSG_PORT($zero)    /* delay slot: byte 14 */
        /* None of the sixteen was the NUL: the next sixteen. */
        addiu   $a0, $a0, 16
        b       .Lword
        sb      $t1, MSG_PORT($zero)    /* delay slot: byte 15 */
.Lreturn:
        jr      $ra
        sb      $zero, MSG_PORT($zero)  /* delay slot: the NUL, the 0x00 */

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
        .cfi_endproc
        .size   msg_puts, . - msg_puts

/* The image needs no executable stack. */
        .section .note.GNU-stack, "", @progbits
