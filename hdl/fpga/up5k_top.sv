// The board on an iCE40 UltraPlus UP5K, pinned for the iCEBreaker (a widely
// sold UP5K board: 12 MHz clock, its FTDI's second channel as the serial
// port): up5k_icebreaker.pcf. The whole 64 KiB map is in two SPRAMs; the
// serial port carries the loader and the message port, PMOD1A pin 1 the
// console port at the same speed. The green LED shows a running image, the
// red one a refused load; the user button resets the board. The board runs
// on half the oscillator, 6 MHz: the core's execute clock (register file
// to ALU to register file) takes about 90 ns on this part.
module up5k_top #(
    parameter int CLOCK_HZ = 6_000_000,  // the board's clock: CLK / 2
    parameter int BAUD = 115_200
) (
    input  logic CLK,
    input  logic BTN_N,
    input  logic RX,
    output logic TX,
    output logic CONSOLE_TX,
    output logic LEDG_N,
    output logic LEDR_N
);
  logic clk_half = 1'b0;
  always_ff @(posedge CLK) clk_half <= !clk_half;

  logic rst, running, failed;
  board_reset reset (.clk(clk_half), .button_n(BTN_N), .rst);
  thrice_fpga #(.CLKS_PER_BIT((CLOCK_HZ + BAUD / 2) / BAUD), .LOW_BYTES(65536), .HIGH_BYTES(0)) board (
      .clk(clk_half), .rst, .uart_rx(RX), .message_tx(TX), .console_tx(CONSOLE_TX), .running, .failed);
  assign LEDG_N = !running;
  assign LEDR_N = !failed;
endmodule
