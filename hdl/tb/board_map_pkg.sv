// The board's memory map, shared by the example core's two testbenches and
// the FPGA build: RAM below RAM_END except the message port's byte, the
// two ports (SB only), and nothing else.
//
// Written by host_tools/write_tables.cpp from machine/include/thrice/board.h,
// the one statement of the map: edit that, then build the target `tables`
// (the test generated_tables fails while this file is out of date).
package board_map_pkg;
  localparam logic [31:0] MSG_PORT = 32'h0000_0FF0;
  localparam logic [31:0] CONSOLE_PORT = 32'h0000_FFFF;
  localparam logic [31:0] RAM_END = 32'h0000_FFF0;
  localparam int RAM_WORDS = 16384;

  function automatic logic is_ram(logic [31:0] address);
    is_ram = address < RAM_END && address != MSG_PORT;
  endfunction
  function automatic logic is_port(logic [31:0] address);
    is_port = address == MSG_PORT || address == CONSOLE_PORT;
  endfunction
endpackage
