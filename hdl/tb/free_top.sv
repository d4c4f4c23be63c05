// The example core on its own, as on an FPGA: the board's memory map
// (board_memory) around mips1_core, no model and no lock-step. The image's
// words come from the C++ side (board_image_word); each byte the core stores
// to a port goes back there (free_port_byte). An environment raises the
// interrupt line after every `irq_every` retirements, as tb_top does.
module free_top
  import mips1_core_pkg::*;
  import board_map_pkg::*;
#(
    parameter bit LOAD_DELAY = 1'b0  // as tb_top's
) (
`include "core_top_ports.svh"
);
  import "DPI-C" function void free_port_byte(input int unsigned port, input int unsigned value);

  // The records are the lock-step's; nothing reads them here.
  /* verilator lint_off UNUSEDSIGNAL */
`include "core_wires.svh"
  /* verilator lint_on UNUSEDSIGNAL */

  mips1_core #(.LOAD_DELAY(LOAD_DELAY)) core (.*);
  board_memory memory (.*);

  // Each byte stored to a port goes out as it is stored.
  always_ff @(posedge clk) begin
    if (dmem_write) begin
      for (int lane = 0; lane < 4; lane++) begin
        if (dmem_lanes[3 - lane]) begin
          if (dmem_addr + 32'(lane) == MSG_PORT) free_port_byte(0, {24'b0, dmem_wdata[31 - 8 * lane -: 8]});
          else if (dmem_addr + 32'(lane) == CONSOLE_PORT) free_port_byte(1, {24'b0, dmem_wdata[31 - 8 * lane -: 8]});
        end
      end
    end
  end

  logic [31:0] retired;
  always_ff @(posedge clk) begin
    if (rst) begin
      retired <= 32'b0;
      irq <= 1'b0;
    end else begin
      irq <= 1'b0;
      if (retire_valid) begin
        retired <= retired + 1;
        if (irq_every != 0 && (retired + 1) % irq_every == 0) irq <= 1'b1;
      end
    end
  end

endmodule
