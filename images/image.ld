/* The test images' memory map: the boot words at 0 (reset, and the
   exception entry at 0x3C), code and read-only data from 0x1000, above the
   message port. Two optional sections sit where a fetch runs into
   something that is not RAM: .edge is the word just below the message
   port's, .top the last word of RAM. Each is a segment of its own, so that
   no segment covers the port. RAM from 0x8000 up is the images' data. */
ENTRY(reset_entry)
PHDRS
{
  boot PT_LOAD;
  edge PT_LOAD;
  text PT_LOAD;
  top PT_LOAD;
}
SECTIONS
{
  .boot 0x0000 : { *(.boot) } :boot
  .edge 0x0fec : { *(.edge) } :edge
  .text 0x1000 : { *(.text) *(.rodata) *(.rodata.*) *(.data) } :text
  .top 0xffec : { *(.top) } :top
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.mdebug.*) *(.comment) *(.bss) }
}
