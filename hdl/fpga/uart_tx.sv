// An 8N1 UART transmitter: a start bit, eight data bits from bit 0, a stop
// bit, each CLKS_PER_BIT clocks long. The line idles high.
module uart_tx #(
    parameter int CLKS_PER_BIT = 104
) (
    input  logic       clk,
    input  logic       rst,
    input  logic       valid,  // send `data`; taken when ready is 1
    input  logic [7:0] data,
    output logic       ready,
    output logic       tx
);
  logic [9:0]  frame;  // stop, data, start: shifted out from bit 0
  logic [3:0]  bits_left;
  logic [15:0] clocks_left;

  assign ready = bits_left == 0;

  always_ff @(posedge clk) begin
    if (rst) begin
      tx <= 1'b1;
      bits_left <= 4'd0;
      clocks_left <= 16'd0;
      frame <= 10'h3FF;
    end else if (bits_left == 0) begin
      if (valid) begin
        frame <= {1'b1, data, 1'b0};
        bits_left <= 4'd10;
        clocks_left <= 16'd0;
      end
    end else if (clocks_left == 0) begin
      tx <= frame[0];
      frame <= {1'b1, frame[9:1]};
      clocks_left <= 16'(CLKS_PER_BIT - 1);
    end else begin
      clocks_left <= clocks_left - 16'd1;
      if (clocks_left == 1) bits_left <= bits_left - 4'd1;
    end
  end
endmodule
