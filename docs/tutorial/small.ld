/* The linker script of the tutorial's small programs: code, then data,
   from address 0, where the board starts. Only those two are loaded: the
   sections the toolchain adds for an operating system's loader are dropped,
   since the linker would place them far above the board's 64 KiB. */
ENTRY(start)
SECTIONS
{
  . = 0;
  .text : { *(.text) }
  .data : ALIGN(4) { *(.data) }
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.gnu.attributes) *(.pdr) }
}
