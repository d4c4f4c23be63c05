// What the example core's serial unit computes, in its place for the
// multiply and divide checks (thrice-formal --unit-abstract): every step
// is the last, and the results are those of the operands the core gives
// now, by the `/`, `%` and `*` operators, so that the check needs a few
// clocks, not 35, and meets the reference's own circuit. That the real
// unit makes the same results in its 32 steps is the unit check's
// (mips1_unit_check.sv); that the core gives it the same operands while
// it waits, the wait-holds check's.
module mips1_serial_unit #(
    parameter bit SERIAL_MULTIPLY = 1'b0
) (
    input  logic        clk,
    input  logic        start,
    input  logic        step,
    input  logic        multiply,
    input  logic [31:0] a,
    input  logic [31:0] b,
    output logic        last,
    output logic [31:0] high,
    output logic [31:0] low,
    output logic [31:0] held_b,
    output logic [4:0]  count
);
  logic multiplying;
  always_ff @(posedge clk) if (start) multiplying <= multiply;
  logic [63:0] product;
  assign product = {32'b0, a} * {32'b0, b};
  assign last = 1'b1;
  assign high = SERIAL_MULTIPLY && multiplying ? product[63:32] : a % b;
  assign low = SERIAL_MULTIPLY && multiplying ? product[31:0] : a / b;
  assign held_b = b;
  assign count = 5'd0;
endmodule
