// A write-only byte port on a serial line: a queue in front of an 8N1
// transmitter, so that the core waits only when the queue is full.
module port_uart #(
    parameter int CLKS_PER_BIT = 104,
    parameter int QUEUE_LOG2 = 9
) (
    input  logic       clk,
    input  logic       rst,
    input  logic       push,
    input  logic [7:0] data,
    output logic       full,
    output logic       tx
);
  logic       empty, out_valid, ready, taking;
  logic [7:0] out_data;
  // A byte read from the queue arrives a clock later, and the transmitter
  // takes it then.
  assign taking = !empty && ready && !out_valid;

  byte_fifo #(.DEPTH_LOG2(QUEUE_LOG2)) queue (
      .clk, .rst, .push, .in_data(data), .full, .pop(taking), .empty, .out_valid, .out_data);
  uart_tx #(.CLKS_PER_BIT(CLKS_PER_BIT)) transmitter (
      .clk, .rst, .valid(out_valid), .data(out_data), .ready, .tx);
endmodule
