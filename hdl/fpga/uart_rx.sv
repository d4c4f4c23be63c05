// An 8N1 UART receiver: the line is synchronised, a start bit is checked at
// its middle, each data bit sampled at its middle (bit 0 first), and a byte
// whose stop bit is low is dropped as a framing error.
module uart_rx #(
    parameter int CLKS_PER_BIT = 104
) (
    input  logic       clk,
    input  logic       rst,
    input  logic       rx,
    output logic       valid,  // one clock: `data` is a received byte
    output logic [7:0] data
);
  logic [1:0]  sync;  // two flip-flops against metastability
  logic        line;
  logic        busy;
  logic [3:0]  bit_index;  // 0 the start bit, 1-8 data, 9 the stop bit
  logic [15:0] clocks_left;
  logic [7:0]  shift;

  assign line = sync[1];

  always_ff @(posedge clk) begin
    sync <= {sync[0], rx};
    valid <= 1'b0;
    if (rst) begin
      sync <= 2'b11;
      busy <= 1'b0;
      bit_index <= 4'd0;
      clocks_left <= 16'd0;
    end else if (!busy) begin
      if (!line) begin
        // A falling edge: wait to the middle of the start bit.
        busy <= 1'b1;
        bit_index <= 4'd0;
        clocks_left <= 16'(CLKS_PER_BIT / 2 - 1);
      end
    end else if (clocks_left != 0) begin
      clocks_left <= clocks_left - 16'd1;
    end else begin
      clocks_left <= 16'(CLKS_PER_BIT - 1);
      if (bit_index == 0) begin
        if (line) busy <= 1'b0;  // a glitch, not a start bit
      end else if (bit_index <= 8) begin
        shift <= {line, shift[7:1]};
      end else begin
        busy <= 1'b0;
        if (line) begin
          valid <= 1'b1;
          data <= shift;
        end
      end
      bit_index <= bit_index + 4'd1;
    end
  end
endmodule
