// The board's RAM on the core's two memory ports: fetches, loads and the
// stores to RAM, with the bus errors of board_map_pkg's map. The RAM starts
// with the image's words (board_image_word, from the program around the
// testbench). Stores to the ports are the testbench's own: it sees them on
// the same bus.
module board_memory
  import board_map_pkg::*;
(
    input  logic        clk,
    input  logic [31:0] imem_addr,
    output logic [31:0] imem_data,
    output logic        imem_error,
    input  logic [31:0] dmem_addr,
    input  logic        dmem_write,
    input  logic        dmem_byte,
    input  logic [3:0]  dmem_lanes,
    input  logic [31:0] dmem_wdata,
    output logic [31:0] dmem_rdata,
    output logic        dmem_error
);
  import "DPI-C" function int unsigned board_image_word(input int unsigned address);

  logic [31:0] ram[RAM_WORDS];
  initial for (int i = 0; i < RAM_WORDS; i++) ram[i] = board_image_word(32'(i) * 4);

  // A fetch needs the whole word to be RAM.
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
          if (!is_port(dmem_addr + 32'(lane))) ram[dmem_addr[15:2]][31 - 8 * lane -: 8] <= dmem_wdata[31 - 8 * lane -: 8];
        end
      end
    end
  end

endmodule
