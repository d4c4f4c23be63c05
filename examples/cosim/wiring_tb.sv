// The example core wired to the kit the way the core builder's guide
// (docs/core-builders.md) shows, as a whole testbench: the board's memory
// map around mips1_core and the lock-step calls. Run by wiring_main.cpp
// with +image=FILE and +lines=N; it finishes after N message lines, or
// stops at the first difference with the kit's report.
module wiring_tb
  import mips1_core_pkg::*;
(
    input logic clk,
    input logic rst
);
  localparam logic [31:0] MSG_PORT = 32'h0000_0FF0;
  localparam logic [31:0] CONSOLE_PORT = 32'h0000_FFFF;
  localparam logic [31:0] RAM_END = 32'h0000_FFF0;

  function automatic logic is_ram(logic [31:0] address);
    return address < RAM_END && address != MSG_PORT;
  endfunction
  function automatic logic is_port(logic [31:0] address);
    return address == MSG_PORT || address == CONSOLE_PORT;
  endfunction

  logic [31:0] ram[16384];
  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata, dmem_rdata;
  logic        imem_error, dmem_write, dmem_byte, dmem_error, irq;
  logic [3:0]  dmem_lanes;
  logic        retire_valid, exc_valid, retire_rd_we, retire_cop0_we;
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo, retire_status;
  logic [31:0] retire_store_addr, retire_store_data, retire_cop0_value;
  logic [4:0]  retire_rd, retire_cop0_index, exc_code;
  logic [2:0]  retire_store_size;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status, retire_next_pc;
  logic        exc_rd_we, exc_store_we;
  logic [31:0] retire_rs_value, retire_rt_value, retire_load_addr, retire_load_data;
  logic [2:0]  retire_load_size;
  logic [31:0] reset_status = 32'b0;
  logic        stall = 1'b0;  // this memory answers at once
  fault_e      plant = FAULT_NONE;
  assign irq = 1'b0;

  mips1_core core (.*);

  assign imem_error = !is_ram(imem_addr) || imem_addr[31:2] == MSG_PORT[31:2];
  assign imem_data = imem_addr < RAM_END ? ram[imem_addr[15:2]] : 32'b0;
  assign dmem_rdata = dmem_addr < RAM_END ? ram[dmem_addr[15:2]] : 32'b0;
  always_comb begin
    dmem_error = 1'b0;
    for (int lane = 0; lane < 4; lane++)
      if (dmem_lanes[3 - lane] && !(is_ram(dmem_addr + 32'(lane)) || (dmem_byte && is_port(dmem_addr + 32'(lane)))))
        dmem_error = 1'b1;
  end

  // The one store to a port this cycle, if any: SB is the only store that
  // reaches one, so its byte is the lane it writes.
  logic        port_store;
  logic [31:0] port_address;
  logic [7:0]  port_byte;
  always_comb begin
    port_store = 1'b0;
    port_address = 32'b0;
    port_byte = 8'b0;
    for (int lane = 0; lane < 4; lane++)
      if (dmem_write && dmem_lanes[3 - lane] && is_port(dmem_addr + 32'(lane))) begin
        port_store = 1'b1;
        port_address = dmem_addr + 32'(lane);
        port_byte = dmem_wdata[31 - 8 * lane -: 8];
      end
  end

  int lines, lines_wanted;
  always_ff @(posedge clk) begin
    if (dmem_write)
      for (int lane = 0; lane < 4; lane++)
        if (dmem_lanes[3 - lane] && is_ram(dmem_addr + 32'(lane)))
          ram[dmem_addr[15:2]][31 - 8 * lane -: 8] <= dmem_wdata[31 - 8 * lane -: 8];
    if (port_store && port_address == MSG_PORT && port_byte == 8'h0A) begin
      lines <= lines + 1;
      if (lines + 1 == lines_wanted) $finish;
    end
  end

  // [wiring]
  import thrice_cosim_pkg::*;

  string image;
  initial begin
    if (!$value$plusargs("image=%s", image)) image = "thrice.elf";
    if (!$value$plusargs("lines=%d", lines_wanted)) lines_wanted = 10;
    // The core drives every field the kit compares; the watchdog stops a
    // core that retires nothing for 1000 cycles.
    if (thrice_dpi_setup(image, reset_status, THRICE_DRIVES_ALL, 0, 0, 1000) != 0)
      $fatal(1, "%s", thrice_dpi_message());
    // The core's memory holds the image as the model loaded it.
    for (int i = 0; i < 16384; i++) ram[i] = thrice_dpi_image_word(32'(i) * 4);
  end

  // Every call, every clock, each its own statement: each takes its valid
  // bit, so the model never steps for a cycle in which the core retired
  // nothing, and the first non-zero result stops the rest.
  always_ff @(posedge clk) if (!rst) begin
    automatic int r = thrice_dpi_clock($time);
    if (r == 0) r = thrice_dpi_retire_v4_if(retire_valid, retire_pc, retire_insn,
                                            retire_next_pc,              // where it sends execution
                                            retire_rd_we, {27'b0, retire_rd}, retire_rd_value,
                                            retire_hi, retire_lo,        // after the instruction
                                            retire_status,               // Status after it
                                            retire_cop0_we, {27'b0, retire_cop0_index}, retire_cop0_value,
                                            {29'b0, retire_store_size},  // 0: no store
                                            retire_store_addr, retire_store_data,
                                            retire_rs_value, retire_rt_value,  // as read
                                            {29'b0, retire_load_size},   // 0: no load
                                            retire_load_addr, retire_load_data);
    if (r == 0) r = thrice_dpi_exception_v3_if(exc_valid, exc_pc, {27'b0, exc_code}, exc_epc, exc_cause,
                                               exc_badvaddr, exc_status,
                                               exc_rd_we, exc_store_we);  // the victim wrote nothing
    // The store the bus delivers to a port, after its retirement.
    if (r == 0) r = thrice_dpi_bus_store_if(port_store, port_address, 1, {24'b0, port_byte});
    if (r != 0) $fatal(1, "lock-step: %s", thrice_dpi_report());
  end

  final if (thrice_dpi_finish() != 0) $error("lock-step: %s", thrice_dpi_report());
  // [/wiring]
endmodule
