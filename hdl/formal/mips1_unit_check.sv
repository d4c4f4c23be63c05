// The example core's serial unit on its own (mips1_serial_unit, in
// mips1_core.sv): a divide started with a dividend N and a non-zero
// divisor D ends, after its 32 steps, with the quotient Q and remainder R
// of N / D. Ghost registers follow restoring division a bit a step: after
// k steps P is N's top k bits, Qk the quotient bits made so far and G the
// divisor's shift-and-add product with them (G doubled and D added for a 1
// bit); the unit's registers must keep P = G + remainder with remainder < D,
// its quotient register Qk below N's bits still to come, and `last` on
// the 32nd step. At the end N = G + R and R < D, where G = D * Q by the
// shift-and-add step that shift_add_step.smt2 proves. The start and step
// inputs are free, as the core may drive them, except that no step
// follows the 32nd before the next start (the core stops at `last`).
module thrice_unit_check (
    input logic        clk,
    input logic        start,
    input logic        step,
    input logic        multiply,
    input logic [31:0] a,
    input logic [31:0] b
);
  logic        last;
  logic [31:0] high, low, held_b;
  logic [4:0]  count;
  logic        multiplying;
  // With the serial multiply built in (as the FPGA builds have it), so
  // that its mode is shown never to leak into a divide; without it the
  // unit is the same with `multiplying` always 0.
  mips1_serial_unit #(.SERIAL_MULTIPLY(1'b1)) unit (.*);

  logic        f_valid;  // a divide is under way or done, from a start the ghosts saw
  logic [31:0] f_n, f_d;
  logic [5:0]  f_k;      // steps made
  logic [63:0] f_p, f_g, f_q;
  initial f_valid = 1'b0;

  // The bit a restoring step makes: the divisor fits in the remainder
  // with the dividend's next bit shifted in.
  logic [32:0] f_shifted;
  logic        f_fits;
  assign f_shifted = {high, low[31]};
  assign f_fits = f_shifted >= {1'b0, f_d};
  always_ff @(posedge clk) begin
    if (start) begin
      f_valid <= !multiply && b != 32'b0;
      f_n <= a;
      f_d <= b;
      f_k <= 6'd0;
      f_p <= 64'b0;
      f_g <= 64'b0;
      f_q <= 64'b0;
    end else if (step) begin
      f_k <= f_k + 6'd1;
      f_p <= f_p + f_p + {63'b0, low[31]};
      f_g <= f_g + f_g + (f_fits ? {32'b0, f_d} : 64'b0);
      f_q <= f_q + f_q + {63'b0, f_fits};
    end
  end

  logic [63:0] n, low_bits_mask, rest_mask;
  assign n = {32'b0, f_n};
  assign low_bits_mask = (64'd1 << f_k) - 64'd1;
  assign rest_mask = (64'd1 << (6'd32 - f_k)) - 64'd1;
  always @* begin
    if (f_valid && f_k == 6'd32) assume (!step || start);
    // One property, so that a proof covers them together.
    assert (!f_valid ||
            (f_k <= 6'd32 && held_b == f_d && !multiplying &&
             (f_k == 6'd32 || (count == f_k[4:0] && last == (f_k == 6'd31))) &&
             f_p == n >> (6'd32 - f_k) && f_g + {32'b0, high} == f_p && high < f_d &&
             ({32'b0, low} & low_bits_mask) == f_q &&
             (f_k == 6'd32 || ({32'b0, low} >> f_k) == (n & rest_mask))));
  end
endmodule
