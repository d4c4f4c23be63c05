// Reset for a board top: held from configuration for 2^WIDTH clocks, and
// while the board's button (active low) is pressed.
module board_reset #(
    parameter int WIDTH = 8
) (
    input  logic clk,
    input  logic button_n,
    output logic rst
);
  logic [WIDTH - 1:0] count = '0;
  logic [1:0]         button_sync = 2'b11;
  always_ff @(posedge clk) begin
    button_sync <= {button_sync[0], button_n};
    if (!button_sync[1]) count <= '0;
    else if (!count[WIDTH - 1]) count <= count + 1'b1;
  end
  assign rst = !count[WIDTH - 1];
endmodule
