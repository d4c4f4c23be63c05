// What the example core's serial unit computes, in its place for the
// multiply and divide checks (thrice-formal --unit-abstract): any step may
// be the last, and the results are then those of the operands the core
// gives now, by the `/`, `%` and `*` operators, so that the check needs a
// few clocks, not 35, and meets the reference's own circuit. That the real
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
    output logic [4:0]  count,
    output logic        multiplying
);
  // The unit may take any number of steps (`last` is the solver's
  // choice), and its results are only defined once the step at `last` is
  // made, until the next start: before, or after another step, they are
  // anything, as the real unit's then are.
  (* anyseq *) logic        any_last;
  (* anyseq *) logic [31:0] any_high, any_low;
  logic finished;
  always_ff @(posedge clk) begin
    if (start) begin
      multiplying <= multiply;
      finished <= 1'b0;
    end else if (step) begin
      finished <= last && !finished;
    end
  end
  logic [63:0] product;
  assign product = {32'b0, a} * {32'b0, b};
  assign last = any_last;
  assign high = !finished ? any_high : SERIAL_MULTIPLY && multiplying ? product[63:32] : a % b;
  assign low = !finished ? any_low : SERIAL_MULTIPLY && multiplying ? product[31:0] : a / b;
  assign held_b = b;
  assign count = 5'd0;
endmodule
