// The example core lock-stepped with the board: the board's memory map
// (board_memory) around mips1_core, its RAM filled from the model's image
// (board_image_word, which the program around it answers from the kit), and
// every clock, retirement, exception and port store on the bus reported
// through thrice_cosim_pkg. The first difference sets `result`, which the
// program around it reads to stop with the model's report.
module tb_top
  import thrice_cosim_pkg::*;
  import mips1_core_pkg::*;
  import board_map_pkg::*;
#(
    // The core's build: interlocked loads, or the R3000's load delay
    // (Verilator's -GLOAD_DELAY=1).
    parameter bit LOAD_DELAY = 1'b0,
    // MULT and MULTU a bit a clock, as the HX8K build makes them.
    parameter bit SERIAL_MULTIPLY = 1'b0
) (
`include "core_top_ports.svh"
    ,
    // A fault planted in the testbench's bus rather than in the core:
    // 0 none, 1 each port store reaches its port twice (again a cycle
    // later), 2 each reaches it a cycle late.
    input logic [1:0]  bus_plant,
    // The first non-zero result of the model: a mismatch, an error or the
    // watchdog; 0 while all agree.
    output logic [31:0] result
);
  // Receives each byte the core stores to a port (0 message, 1 console).
  import "DPI-C" function void tb_port_byte(input int unsigned port, input int unsigned value);

`include "core_wires.svh"

  mips1_core #(.LOAD_DELAY(LOAD_DELAY), .SERIAL_MULTIPLY(SERIAL_MULTIPLY)) core (.*);
  // RAM and the memory map; the port stores go out through the bus stage
  // below.
  board_memory memory (.*);

  // Whether the store on the bus this cycle reaches a port: the message
  // port is lane 0 of its word, the console port lane 3 of its.
  localparam logic [29:0] MSG_WORD = MSG_PORT[31:2];
  localparam logic [29:0] CONSOLE_WORD = CONSOLE_PORT[31:2];
  logic bus_port_store;
  assign bus_port_store = dmem_write && ((dmem_addr[31:2] == MSG_WORD && dmem_lanes[3])
                                         || (dmem_addr[31:2] == CONSOLE_WORD && dmem_lanes[0]));

  // The store as the kit takes it: the address of its first byte, its
  // width and its bytes right-aligned.
  typedef struct packed {
    logic [31:0] address;
    logic [31:0] width;
    logic [31:0] value;
  } bus_store_t;
  function automatic bus_store_t bus_store_of(logic [31:0] address, logic [3:0] lanes, logic [31:0] data);
    bus_store_t store = '0;
    for (int lane = 0; lane < 4; lane++) begin
      if (lanes[3 - lane]) begin
        if (store.width == 0) store.address = address + 32'(lane);
        store.width = store.width + 1;
        store.value = {store.value[23:0], data[31 - 8 * lane -: 8]};
      end
    end
    return store;
  endfunction

  // The bus stage: the port store the ports receive this cycle, and with a
  // planted bus fault the one of the cycle before.
  logic        held_store;
  bus_store_t  held;
  always_ff @(posedge clk) begin
    held_store <= !rst && bus_port_store;
    if (bus_port_store) held <= bus_store_of(dmem_addr, dmem_lanes, dmem_wdata);
  end
  logic now_store, again_store;
  assign now_store = bus_port_store && bus_plant != 2'd2;
  assign again_store = held_store && bus_plant != 2'd0;

  // Each port byte of a store, to the program around the testbench.
  function automatic void send_ports(logic [31:0] address, logic [31:0] width, logic [31:0] value);
    for (int i = 0; i < 4; i++) begin
      if (32'(i) < width) begin
        automatic logic [31:0] a = address + 32'(i);
        automatic logic [7:0] b = value[8 * (32'(width) - 1 - 32'(i)) +: 8];
        if (a == MSG_PORT) tb_port_byte(0, {24'b0, b});
        else if (a == CONSOLE_PORT) tb_port_byte(1, {24'b0, b});
      end
    end
  endfunction

  // Lock-step: the clock, then each commit checked against the board's next
  // event, then the port store the bus makes in the same cycle. Each record
  // call is a statement of its own under its valid bit (never a condition
  // joined with &&, which a simulator may evaluate whole), so none steps
  // the model for a cycle with nothing to report.
  logic [31:0] retired;
  always_ff @(posedge clk) begin
    if (rst) begin
      retired <= 32'b0;
      irq <= 1'b0;
      result <= 32'b0;
    end else if (result == 0) begin
      automatic int r = thrice_dpi_clock($time);
      irq <= 1'b0;
      if (r == 0 && retire_valid) begin
        r = thrice_dpi_retire_v4_if(1'b1, retire_pc, retire_insn, retire_next_pc, retire_rd_we,
                                    {27'b0, retire_rd}, retire_rd_value, retire_hi, retire_lo, retire_status,
                                    retire_cop0_we, {27'b0, retire_cop0_index}, retire_cop0_value,
                                    {29'b0, retire_store_size}, retire_store_addr, retire_store_data,
                                    retire_rs_value, retire_rt_value, {29'b0, retire_load_size},
                                    retire_load_addr, retire_load_data);
        retired <= retired + 1;
        // The core's environment raises the line, and tells the model so.
        if (r == 0 && irq_every != 0 && (retired + 1) % irq_every == 0) begin
          irq <= 1'b1;
          r = thrice_dpi_raise_interrupt();
        end
      end
      if (r == 0 && exc_valid)
        r = thrice_dpi_exception_v3_if(1'b1, exc_pc, {27'b0, exc_code}, exc_epc, exc_cause, exc_badvaddr, exc_status,
                                       exc_rd_we, exc_store_we);
      if (again_store) begin
        send_ports(held.address, held.width, held.value);
        if (r == 0) r = thrice_dpi_bus_store_if(1'b1, held.address, held.width, held.value);
      end
      if (now_store) begin
        automatic bus_store_t store = bus_store_of(dmem_addr, dmem_lanes, dmem_wdata);
        send_ports(store.address, store.width, store.value);
        if (r == 0) r = thrice_dpi_bus_store_if(1'b1, store.address, store.width, store.value);
      end
      result <= r;
    end
  end

endmodule
