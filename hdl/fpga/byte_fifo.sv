// A first-in first-out queue of bytes in one block RAM, read a clock after
// it is asked: `out_valid` with `out_data` follows a `pop` by a clock.
module byte_fifo #(
    parameter int DEPTH_LOG2 = 9
) (
    input  logic       clk,
    input  logic       rst,
    input  logic       push,
    input  logic [7:0] in_data,
    output logic       full,
    input  logic       pop,  // only when `empty` is 0
    output logic       empty,
    output logic       out_valid,
    output logic [7:0] out_data
);
  logic [7:0]            slots[2 ** DEPTH_LOG2];
  logic [DEPTH_LOG2:0]   head, tail;  // one bit more than an index: full and empty differ

  assign empty = head == tail;
  assign full = head == {~tail[DEPTH_LOG2], tail[DEPTH_LOG2 - 1:0]};

  always_ff @(posedge clk) begin
    if (push && !full) slots[tail[DEPTH_LOG2 - 1:0]] <= in_data;
    out_data <= slots[head[DEPTH_LOG2 - 1:0]];
    out_valid <= 1'b0;
    if (rst) begin
      head <= '0;
      tail <= '0;
    end else begin
      if (push && !full) tail <= tail + 1'b1;
      if (pop && !empty) begin
        head <= head + 1'b1;
        out_valid <= 1'b1;
      end
    end
  end
endmodule
