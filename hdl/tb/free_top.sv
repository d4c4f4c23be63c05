// The example core on its own, as on an FPGA: RAM and the two ports of the
// board's memory map around mips1_core, no model and no lock-step. The
// image's words come from the C++ side (free_image_word); each byte the core
// stores to a port goes back there (free_port_byte). An environment raises
// the interrupt line after every `irq_every` retirements, as tb_top does.
module free_top
  import mips1_core_pkg::*;
(
    input logic        clk,
    input logic        rst,
    input logic [31:0] reset_status,
    input fault_e      plant,
    input logic [31:0] irq_every
);
  import "DPI-C" function int unsigned free_image_word(input int unsigned address);
  import "DPI-C" function void free_port_byte(input int unsigned port, input int unsigned value);

  localparam logic [31:0] MSG_PORT = 32'h0000_0FF0;
  localparam logic [31:0] CONSOLE_PORT = 32'h0000_FFFF;
  localparam logic [31:0] RAM_END = 32'h0000_FFF0;
  localparam int RAM_WORDS = 16384;

  function automatic logic is_ram(logic [31:0] address);
    return address < RAM_END && address != MSG_PORT;
  endfunction
  function automatic logic is_port(logic [31:0] address);
    return address == MSG_PORT || address == CONSOLE_PORT;
  endfunction

  logic [31:0] ram[RAM_WORDS];
  initial for (int i = 0; i < RAM_WORDS; i++) ram[i] = free_image_word(32'(i) * 4);

  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata, dmem_rdata;
  logic        imem_error, dmem_write, dmem_byte, dmem_error;
  logic [3:0]  dmem_lanes;
  logic        irq;

  /* verilator lint_off UNUSEDSIGNAL */
  logic        retire_valid, exc_valid;
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo;
  logic [4:0]  retire_rd, exc_code;
  logic [2:0]  retire_store_size;
  logic [31:0] retire_store_addr, retire_store_data;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status;
  logic        retire_rd_we, retire_cop0_we;
  logic [4:0]  retire_cop0_index;
  logic [31:0] retire_status, retire_cop0_value;
  /* verilator lint_on UNUSEDSIGNAL */

  mips1_core core (.*);

  assign imem_error = !is_ram(imem_addr) || !is_ram(imem_addr + 32'd3) || imem_addr[31:2] == MSG_PORT[31:2];
  assign imem_data = imem_addr < RAM_END ? ram[imem_addr[15:2]] : 32'b0;
  assign dmem_rdata = dmem_addr < RAM_END ? ram[dmem_addr[15:2]] : 32'b0;
  always_comb begin
    dmem_error = 1'b0;
    for (int lane = 0; lane < 4; lane++) begin
      if (dmem_lanes[3 - lane]) begin
        if (!(is_ram(dmem_addr + 32'(lane)) || (dmem_byte && is_port(dmem_addr + 32'(lane))))) dmem_error = 1'b1;
      end
    end
  end

  always_ff @(posedge clk) begin
    if (dmem_write) begin
      for (int lane = 0; lane < 4; lane++) begin
        if (dmem_lanes[3 - lane]) begin
          if (dmem_addr + 32'(lane) == MSG_PORT) free_port_byte(0, {24'b0, dmem_wdata[31 - 8 * lane -: 8]});
          else if (dmem_addr + 32'(lane) == CONSOLE_PORT) free_port_byte(1, {24'b0, dmem_wdata[31 - 8 * lane -: 8]});
          else ram[dmem_addr[15:2]][31 - 8 * lane -: 8] <= dmem_wdata[31 - 8 * lane -: 8];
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
