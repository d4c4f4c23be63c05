/*
 * Layout of the image. One flat 64 KiB address space, addresses as the
 * processor issues them:
 *
 *   Address      Contents
 *   0x00000000   reset_entry, the entry point (boot/start.S)
 *   0x00000038   idle_loop: one jump to itself
 *   0x0000003C   exception_entry, where every exception and interrupt lands
 *   above that   the rest of the code            segment code   (R E)
 *                read-only data: words, texts    segment rodata (R)
 *                initialised data: number_words  segment data   (R W)
 *                zero-initialised: decimal_buffer, in memory only
 *   0x00000FF0   MSG_PORT; the whole image lies below it
 *   below 0xFFF0 the stack, growing down from STACK_TOP
 *   0x0000FFFF   CONSOLE_PORT
 *
 * The values are those of boot/memory_map.h, which a linker script cannot
 * include; `thrice check`, run on every build, holds the linked image to the
 * board's memory map, which the checker's own build asserts equal to it.
 */

OUTPUT_FORMAT("elf32-tradbigmips")
OUTPUT_ARCH(mips)
ENTRY(reset_entry)

PHDRS
{
  code   PT_LOAD FLAGS(5);      /* R E */
  rodata PT_LOAD FLAGS(4);      /* R */
  data   PT_LOAD FLAGS(6);      /* R W */
}

SECTIONS
{
  . = 0x00000000;

  .text : {
    /* reset_entry, idle_loop and exception_entry, at their fixed places. */
    KEEP(*(.text.boot))
    *(.text .text.*)
  } :code

  .rodata : ALIGN(4) {
    *(.rodata .rodata.*)
  } :rodata

  .data : ALIGN(4) {
    *(.data .data.*)
    *(.sdata .sdata.*)
  } :data

  /* reset_entry zeroes [bss_start, bss_end) one word at a time. */
  .bss : ALIGN(4) {
    bss_start = .;
    *(.sbss .sbss.*)
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    bss_end = .;
  } :data

  /* MSG_PORT: the whole image lies below it. */
  ASSERT(. <= 0x00000FF0, "the image must lie below MSG_PORT")

  /* Nothing but the three segments above is loaded: no ABI flags, register
   * info, procedure descriptors, unwind tables, notes or comments. */
  /DISCARD/ : {
    *(.MIPS.abiflags)
    *(.reginfo)
    *(.pdr)
    *(.mdebug.*)
    *(.gnu.attributes)
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    *(.interp .dynamic .dynsym .dynstr .hash .gnu.hash)
  }
}

ASSERT(reset_entry == 0x00000000, "reset_entry must be at address 0")
ASSERT(idle_loop == 0x00000038, "idle_loop must be at 0x38")
ASSERT(exception_entry == 0x0000003C, "exception_entry must be at 0x3C")
ASSERT(bss_start % 4 == 0 && bss_end % 4 == 0,
       "the zero-initialised region must start and end on a word boundary")
