// Lock-stepping a core with the thrice board through DPI-C.
//
// Open the model once with the image the core runs, then at every clock
// edge call thrice_dpi_clock and the record functions, whatever the core
// did: each takes its valid bit as an argument and does nothing without
// it, so no simulator can step the model for a cycle in which nothing
// retired. A result other than 0 is the first difference (or an error or
// the watchdog); thrice_dpi_message() is the one-line report (the count,
// the pc, the instruction, the field, the expected and the found value)
// and thrice_dpi_report() the full one. The C side is in libthrice_cosim
// (thrice/cosim_dpi.h); link it into the simulation. The example
// testbench, examples/cosim/wiring_tb.sv, shows the whole wiring.
//
//   import thrice_cosim_pkg::*;
//   initial if (thrice_dpi_setup(image, 0, THRICE_DRIVES_ALL, 0, 0, 1000) != 0)
//     $fatal(1, "%s", thrice_dpi_message());
//   always @(posedge clk)
//     if (thrice_dpi_retire_v4_if(retire_valid, pc, insn, next_pc, rd_we, rd, rd_value, hi, lo,
//                                 status, cop0_we, cop0_index, cop0_value,
//                                 store_size, store_addr, store_data,
//                                 rs_value, rt_value, load_size, load_addr, load_data) != 0)
//       $fatal(1, "%s", thrice_dpi_report());
package thrice_cosim_pkg;

  // What the core's records carry beyond the pc, word, register, HI, LO and
  // store (thrice_dpi_setup's `drives`): Status and coprocessor 0 writes,
  // the write-enable that shows a write to $0, port stores on its bus, and
  // (version 3's records) the next pc and a trapping instruction's writes.
  // (A testbench uses some of these or none; lint need not say so.)
  /* verilator lint_off UNUSEDPARAM */
  localparam int unsigned THRICE_DRIVES_COP0 = 32'h1;
  localparam int unsigned THRICE_DRIVES_GPR_WRITE = 32'h2;
  localparam int unsigned THRICE_DRIVES_BUS = 32'h4;
  localparam int unsigned THRICE_DRIVES_NEXT_PC = 32'h8;
  localparam int unsigned THRICE_DRIVES_VICTIM_WRITES = 32'h10;
  localparam int unsigned THRICE_DRIVES_OPERANDS = 32'h20;
  localparam int unsigned THRICE_DRIVES_LOAD = 32'h40;
  localparam int unsigned THRICE_DRIVES_ALL = 32'h7F;
  // thrice_dpi_setup's `options`: after a mismatch the model waits at the
  // event instead of moving past it;
  localparam int unsigned THRICE_HOLD_ON_MISMATCH = 32'h1;
  // ... the board delays loads as an R3000 does (its --load-delay), for a
  // core without load interlocks;
  localparam int unsigned THRICE_LOAD_DELAY = 32'h2;
  // ... a record of an instruction whose result the architecture leaves
  // open (a read in a load delay slot, and the like) stops the run with the
  // board's hazard line (result 8) before anything is compared.
  localparam int unsigned THRICE_STOP_AT_HAZARD = 32'h4;
  /* verilator lint_on UNUSEDPARAM */

  // Loads the ELF image and resets the model with Status = reset_status;
  // the watchdog ends the run after retire_budget retirements, or after
  // stall_cycles clock cycles with none (0: no limit).
  import "DPI-C" function int thrice_dpi_setup(
      input string image, input int unsigned reset_status, input int unsigned drives,
      input int unsigned options, input longint unsigned retire_budget,
      input longint unsigned stall_cycles);
  // The same for a core that drives none of the newer fields.
  import "DPI-C" function int thrice_dpi_open(input string image, input int unsigned reset_status);
  import "DPI-C" function void thrice_dpi_close();

  // One clock edge, at simulation time `time`; call it before the records.
  import "DPI-C" function int thrice_dpi_clock(input longint unsigned sim_time);

  // A retirement, when `valid`: the instruction's pc and word, whether it
  // wrote a general register (a write to $0 included) and which and what,
  // HI, LO and Status after it, its coprocessor 0 write (MTC0, or RFE to
  // Status) and the bytes stored (size 0 for none; address of the first
  // byte; the bytes big-endian and right-aligned, as SB, SH, SW, SWL and
  // SWR write them).
  import "DPI-C" function int thrice_dpi_retire_if(
      input bit valid, input int unsigned pc, input int unsigned insn,
      input bit gpr_written, input int unsigned gpr_index, input int unsigned gpr_value,
      input int unsigned hi, input int unsigned lo, input int unsigned status,
      input bit cop0_written, input int unsigned cop0_index, input int unsigned cop0_value,
      input int unsigned store_size, input int unsigned store_address,
      input int unsigned store_value);

  // The same with version 3's next pc: for a branch or jump where it sends
  // execution after its delay slot (the target when taken, pc + 8 when
  // not), for any other instruction the address of the one after it (pc +
  // 4, or in a delay slot the branch's destination).
  import "DPI-C" function int thrice_dpi_retire_v3_if(
      input bit valid, input int unsigned pc, input int unsigned insn, input int unsigned next_pc,
      input bit gpr_written, input int unsigned gpr_index, input int unsigned gpr_value,
      input int unsigned hi, input int unsigned lo, input int unsigned status,
      input bit cop0_written, input int unsigned cop0_index, input int unsigned cop0_value,
      input int unsigned store_size, input int unsigned store_address,
      input int unsigned store_value);

  // The same with version 4's reads: the registers named by the rs and rt
  // fields as the instruction read them (compared for the operands it
  // uses), and a load's bytes (size 0 for none; the address of the first
  // byte; the bytes big-endian and right-aligned, as a store's: LWL at a
  // reads 4 - (a & 3) bytes from a, LWR (a & 3) + 1 from the word's start).
  import "DPI-C" function int thrice_dpi_retire_v4_if(
      input bit valid, input int unsigned pc, input int unsigned insn, input int unsigned next_pc,
      input bit gpr_written, input int unsigned gpr_index, input int unsigned gpr_value,
      input int unsigned hi, input int unsigned lo, input int unsigned status,
      input bit cop0_written, input int unsigned cop0_index, input int unsigned cop0_value,
      input int unsigned store_size, input int unsigned store_address,
      input int unsigned store_value, input int unsigned rs_value, input int unsigned rt_value,
      input int unsigned load_size, input int unsigned load_address, input int unsigned load_value);

  // An exception or interrupt taken, when `valid`: the victim's pc (the
  // instruction that did not retire), Cause.ExcCode, and EPC, Cause,
  // BadVAddr and Status after entry.
  import "DPI-C" function int thrice_dpi_exception_if(
      input bit valid, input int unsigned pc, input int unsigned exc_code,
      input int unsigned epc, input int unsigned cause, input int unsigned badvaddr,
      input int unsigned status);
  // The same with version 3's victim writes: whether the register file and
  // whether memory (or a port) were written in the cycle the victim
  // trapped; both must be 0.
  import "DPI-C" function int thrice_dpi_exception_v3_if(
      input bit valid, input int unsigned pc, input int unsigned exc_code,
      input int unsigned epc, input int unsigned cause, input int unsigned badvaddr,
      input int unsigned status, input bit gpr_written, input bit store_written);

  // A store that reaches a port on the core's bus, when `valid`, in the
  // cycle its instruction retires and after its retirement: the address of
  // its first byte, its width in bytes and the bytes, right-aligned.
  import "DPI-C" function int thrice_dpi_bus_store_if(
      input bit valid, input int unsigned address, input int unsigned width,
      input int unsigned value);

  // The end of the run: a port byte the model stored that never reached
  // the bus is a mismatch.
  import "DPI-C" function int thrice_dpi_finish();

  // Version 1's records, for a caller that guards them itself.
  import "DPI-C" function int thrice_dpi_retire(
      input int unsigned pc, input int unsigned insn,
      input int unsigned gpr_index, input int unsigned gpr_value,
      input int unsigned hi, input int unsigned lo,
      input int unsigned store_size, input int unsigned store_address,
      input int unsigned store_value);
  import "DPI-C" function int thrice_dpi_exception(
      input int unsigned pc, input int unsigned exc_code,
      input int unsigned epc, input int unsigned cause, input int unsigned badvaddr);

  // The core's interrupt line was raised now; the model takes it at its
  // next boundary where Status.IEc is 1.
  import "DPI-C" function int thrice_dpi_raise_interrupt();

  // The model's registers now: 0-31, 32 HI, 33 LO, 34 the pc; and
  // coprocessor 0's.
  import "DPI-C" function int unsigned thrice_dpi_read_reg(input int unsigned index);
  import "DPI-C" function int unsigned thrice_dpi_read_cop0(input int unsigned index);

  // Writes the model's register (0-31, 32 HI, 33 LO, 34 the pc), to adopt
  // a value the core gives where the two may differ.
  import "DPI-C" function int thrice_dpi_write_reg(input int unsigned index, input int unsigned value);

  // Right after the open, for a core of another make: accepted differences
  // ("div-by-zero:hilo, mfc0:gpr"), after which the model takes the core's
  // value; when the core reports HI/LO (THRICE_HILO_*); how many
  // retirements early a port store may reach the bus; and the unit of
  // thrice_dpi_clock's time (pass $timeunit, -9 for ns).
  /* verilator lint_off UNUSEDPARAM */
  localparam int unsigned THRICE_HILO_AT_RETIREMENT = 0;
  localparam int unsigned THRICE_HILO_LATE = 1;
  localparam int unsigned THRICE_HILO_NEVER = 2;
  /* verilator lint_on UNUSEDPARAM */
  import "DPI-C" function int thrice_dpi_waive(input string waivers);
  import "DPI-C" function int thrice_dpi_hilo_mode(input int unsigned mode);
  import "DPI-C" function int thrice_dpi_bus_window(input int unsigned window);
  import "DPI-C" function int thrice_dpi_time_unit(input int exponent);
  // For a core whose coprocessor 0 is not the R3000's (MIPS32's EXL and
  // ERET): compare only what the two share at an exception, with the
  // core's own exception vector.
  /* verilator lint_off UNUSEDPARAM */
  localparam int unsigned THRICE_COP0_R3000 = 0;
  localparam int unsigned THRICE_COP0_SHARED = 1;
  /* verilator lint_on UNUSEDPARAM */
  import "DPI-C" function int thrice_dpi_cop0_style(input int unsigned style, input int unsigned entry);
  // With THRICE_HILO_LATE, when `valid`: HI and LO after the oldest retired
  // writer of HI or LO not yet reported, in program order.
  import "DPI-C" function int thrice_dpi_hilo_known_if(
      input bit valid, input int unsigned hi, input int unsigned lo);
  // The waivers applied, one line per kind.
  import "DPI-C" function string thrice_dpi_summary();

  // The image word at a byte address, as the model held it at reset.
  import "DPI-C" function int unsigned thrice_dpi_image_word(input int unsigned address);

  import "DPI-C" function longint unsigned thrice_dpi_checked();
  // The one-line message and the full report of the last mismatch.
  import "DPI-C" function string thrice_dpi_message();
  import "DPI-C" function string thrice_dpi_report();

endpackage
