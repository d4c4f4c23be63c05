// The board on an iCE40 HX8K, pinned for Lattice's iCE40-HX8K breakout
// board (12 MHz clock, its FTDI's second channel as the serial port):
// hx8k_breakout.pcf. Its 32 block RAMs hold 16 KiB in all, so this build
// has a smaller map than the board's: RAM at 0x0000-0x1FFF (the image) and
// 0xF000-0xFFEF (the stack); the addresses between have no memory and give
// bus errors. With no multipliers in the fabric, MULT and MULTU make a bit
// a clock. The serial port carries the loader and the message port,
// header pin T1 the console port at the same speed. LED 0 shows a running
// image, LED 1 a refused load. The board has no user button: reset is
// configuration.
module hx8k_top #(
    parameter int CLOCK_HZ = 12_000_000,
    parameter int BAUD = 115_200
) (
    input  logic       CLK,
    input  logic       RX,
    output logic       TX,
    output logic       CONSOLE_TX,
    output logic [1:0] LED
);
  logic rst, running, failed;
  board_reset reset (.clk(CLK), .button_n(1'b1), .rst);
  thrice_fpga #(.CLKS_PER_BIT((CLOCK_HZ + BAUD / 2) / BAUD), .LOW_BYTES(8192), .HIGH_BYTES(4096),
                .SERIAL_MULTIPLY(1'b1)) board (
      .clk(CLK), .rst, .uart_rx(RX), .message_tx(TX), .console_tx(CONSOLE_TX), .running, .failed);
  assign LED = {failed, running};
endmodule
