// The second wiring example: a pipelined core with no retirement port
// (pipe_core.sv) lock-stepped with the kit. A shadow pipeline beside the
// core carries what its stages do not carry to write-back (each
// instruction's pc and word, and the bytes it stored, taken from the bus in
// the memory stage), following the core's stall and flush, and makes the
// record when the instruction leaves write-back. HI and LO are reported
// when the core writes them, some cycles after a MULT or DIV retires, and
// port bytes when they reach the bus, a cycle before their store retires.
// Run by pipe_main.cpp with +image=FILE, +lines=N and +fault=0..3; it
// finishes when the store of the N-th message line retires, or stops at
// the first difference with the kit's report.
module pipe_tb (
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
  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata, dmem_rdata, rf_wdata, hilo_hi, hilo_lo;
  logic [3:0]  dmem_lanes;
  logic [4:0]  rf_waddr;
  logic        dmem_write, stall, flush, rf_we, hilo_we;
  logic [1:0]  plant;

  pipe_core core (.*);

  assign imem_data = imem_addr < RAM_END ? ram[imem_addr[15:2]] : 32'b0;
  assign dmem_rdata = dmem_addr < RAM_END ? ram[dmem_addr[15:2]] : 32'b0;

  // What the memory stage stores this cycle, as a record gives it: the
  // first byte's address, the size and the bytes, right-aligned; and the
  // one port byte, if it reaches a port.
  logic [2:0]  bus_size;
  logic [31:0] bus_address, bus_value, port_address;
  logic        port_store;
  logic [7:0]  port_byte;
  always_comb begin
    bus_size = 3'd0;
    bus_address = 32'b0;
    bus_value = 32'b0;
    port_store = 1'b0;
    port_address = 32'b0;
    port_byte = 8'b0;
    for (int lane = 0; lane < 4; lane++)
      if (dmem_write && dmem_lanes[3 - lane]) begin
        if (bus_size == 3'd0) bus_address = dmem_addr + 32'(lane);
        bus_size = bus_size + 3'd1;
        bus_value = {bus_value[23:0], dmem_wdata[31 - 8 * lane -: 8]};
        if (is_port(dmem_addr + 32'(lane))) begin
          port_store = 1'b1;
          port_address = dmem_addr + 32'(lane);
          port_byte = dmem_wdata[31 - 8 * lane -: 8];
        end
      end
  end

  always_ff @(posedge clk)
    if (dmem_write)
      for (int lane = 0; lane < 4; lane++)
        if (dmem_lanes[3 - lane] && is_ram(dmem_addr + 32'(lane)))
          ram[dmem_addr[15:2]][31 - 8 * lane -: 8] <= dmem_wdata[31 - 8 * lane -: 8];

  // [pipeline wiring]
  import thrice_cosim_pkg::*;

  // The shadow pipeline: one entry per stage from decode on, moved as the
  // core moves its own (a stall holds decode and sends a bubble on, a flush
  // drops the word fetched), with the bus's store added in memory.
  typedef struct packed {
    logic        valid;
    logic [31:0] pc, insn;
    logic [2:0]  store_size;
    logic [31:0] store_address, store_value;
  } shadow_t;
  shadow_t id_s, ex_s, mem_s, wb_s;
  always_ff @(posedge clk)
    if (rst) begin
      id_s <= '0;
      ex_s <= '0;
      mem_s <= '0;
      wb_s <= '0;
    end else begin
      wb_s <= mem_s;
      wb_s.store_size <= bus_size;
      wb_s.store_address <= bus_address;
      wb_s.store_value <= bus_value;
      mem_s <= ex_s;
      ex_s <= stall ? '0 : id_s;
      if (!stall) id_s <= flush ? '0 : '{1'b1, imem_addr, imem_data, 3'd0, 32'b0, 32'b0};
    end

  string image;
  int lines, lines_wanted;
  initial begin
    if (!$value$plusargs("image=%s", image)) image = "alu.elf";
    if (!$value$plusargs("lines=%d", lines_wanted)) lines_wanted = 1;
    if (!$value$plusargs("fault=%d", plant)) plant = 2'd0;
    // The records carry the register write and the stores; HI and LO come
    // later, port bytes earlier (by up to 2 retirements); the watchdog stops
    // a core that retires nothing for 1000 cycles.
    if (thrice_dpi_setup(image, 0, THRICE_DRIVES_GPR_WRITE | THRICE_DRIVES_BUS, 0, 0, 1000) != 0)
      $fatal(1, "%s", thrice_dpi_message());
    if (thrice_dpi_hilo_mode(THRICE_HILO_LATE) != 0) $fatal(1, "%s", thrice_dpi_message());
    if (thrice_dpi_bus_window(2) != 0) $fatal(1, "%s", thrice_dpi_message());
    // Reports give $time in this module's unit, named.
    if (thrice_dpi_time_unit($timeunit) != 0) $fatal(1, "%s", thrice_dpi_message());
    for (int i = 0; i < 16384; i++) ram[i] = thrice_dpi_image_word(32'(i) * 4);
  end

  // Every clock: the record of the instruction leaving write-back (the
  // register file's write port says what it wrote; nothing written is
  // rf_we 0), then HI/LO if the core writes them now, then the port byte
  // on the bus, which belongs to the store in the memory stage. Several
  // records in one clock are fine, in program order.
  always_ff @(posedge clk) if (!rst) begin
    automatic int r = thrice_dpi_clock($time);
    if (r == 0) r = thrice_dpi_retire_if(wb_s.valid, wb_s.pc, wb_s.insn,
                                         rf_we, {27'b0, rf_waddr}, rf_wdata,
                                         0, 0,         // HI/LO: reported when known
                                         0, 0, 0, 0,   // no coprocessor 0
                                         {29'b0, wb_s.store_size}, wb_s.store_address, wb_s.store_value);
    if (r == 0) r = thrice_dpi_hilo_known_if(hilo_we, hilo_hi, hilo_lo);
    if (r == 0) r = thrice_dpi_bus_store_if(port_store, port_address, 1, {24'b0, port_byte});
    if (r != 0) $fatal(1, "lock-step: %s", thrice_dpi_report());
    // The run ends when the store of the last line wanted has retired.
    if (wb_s.valid && wb_s.store_size == 3'd1 && wb_s.store_address == MSG_PORT && wb_s.store_value == 32'h0A) begin
      lines <= lines + 1;
      if (lines + 1 == lines_wanted) $finish;
    end
  end

  final if (thrice_dpi_finish() != 0) $error("lock-step: %s", thrice_dpi_report());
  // [/pipeline wiring]
endmodule
