// Lock-stepping a core with the thrice board through DPI-C.
//
// Open the model once with the image the core runs, then report every
// retirement and every exception of the core, in order. A result other than
// 0 is the first difference (or an error), and thrice_dpi_message() is the
// one-line report: the count, the pc, the instruction, the field, the
// expected and the found value. The C side is in libthrice_cosim
// (thrice/cosim_dpi.h); link it into the simulation.
//
//   import thrice_cosim_pkg::*;
//   initial if (thrice_dpi_open(image, 0) != 0) $fatal(1, "%s", thrice_dpi_message());
//   always @(posedge clk)
//     if (retire_valid && thrice_dpi_retire(pc, insn, rd, rd_value, hi, lo,
//                                           store_size, store_addr, store_data) != 0)
//       $fatal(1, "%s", thrice_dpi_message());
package thrice_cosim_pkg;

  // Loads the ELF image and resets the model with Status = reset_status.
  import "DPI-C" function int thrice_dpi_open(input string image, input int unsigned reset_status);
  import "DPI-C" function void thrice_dpi_close();

  // One retirement: the instruction's pc and word, the general register
  // written (0 for none) and its new value, HI and LO after it, and the
  // bytes stored (size 0 for none; address of the first byte; the bytes
  // big-endian and right-aligned, as SB, SH, SW, SWL and SWR write them).
  import "DPI-C" function int thrice_dpi_retire(
      input int unsigned pc, input int unsigned insn,
      input int unsigned gpr_index, input int unsigned gpr_value,
      input int unsigned hi, input int unsigned lo,
      input int unsigned store_size, input int unsigned store_address,
      input int unsigned store_value);

  // One exception or interrupt taken: the victim's pc (the instruction that
  // did not retire), Cause.ExcCode, and EPC, Cause and BadVAddr after entry.
  import "DPI-C" function int thrice_dpi_exception(
      input int unsigned pc, input int unsigned exc_code,
      input int unsigned epc, input int unsigned cause, input int unsigned badvaddr);

  // The core's interrupt line was raised now; the model takes it at its
  // next boundary where Status.IEc is 1.
  import "DPI-C" function int thrice_dpi_raise_interrupt();

  // The image word at a byte address, as the model held it at reset.
  import "DPI-C" function int unsigned thrice_dpi_image_word(input int unsigned address);

  import "DPI-C" function longint unsigned thrice_dpi_checked();
  import "DPI-C" function string thrice_dpi_message();

endpackage
