// The example core as a board on an FPGA: RAM in the FPGA's memories with
// the board's bus errors, the message port on a UART transmitter and the
// console port on a second one, the periodic interrupt request of
// `--tick`, and the boot loader on the UART receiver.
//
// Each instruction takes five clocks (more for a multiply, a divide, or a
// port store that waits for room in its transmitter's queue): fetch (RAM
// reads the word at pc), latch (the word is held), decode (the core's
// register file reads), address (RAM reads the data word) and execute (the
// core runs unstalled and commits; RAM writes a store). RAM has one port,
// so the fetch and the data access take turns; the word is held before the
// core sees it so that no path runs from RAM's output through the core's
// address adder back into RAM.
module thrice_fpga #(
    parameter int CLKS_PER_BIT = 104,  // the UARTs' bit time: clock / baud
    parameter int LOW_BYTES = 65536,   // RAM from 0 (see fpga_ram)
    parameter int HIGH_BYTES = 0,      // RAM up to 0x10000
    parameter bit SERIAL_MULTIPLY = 1'b0,  // for FPGAs without multipliers (see mips1_core)
    parameter int QUEUE_LOG2 = 9       // each transmitter queues 2^this bytes
) (
    input  logic clk,
    input  logic rst,
    input  logic uart_rx,
    output logic message_tx,
    output logic console_tx,
    output logic running,   // the core runs a loaded image
    output logic failed     // the last load was refused
);
  localparam logic [31:0] MSG_PORT = board_map_pkg::MSG_PORT;
  localparam logic [31:0] CONSOLE_PORT = board_map_pkg::CONSOLE_PORT;

  // The map: RAM below 0xFFF0 in the windows, except the message port.
  function automatic logic is_ram(logic [31:0] address);
    is_ram = address < board_map_pkg::RAM_END && address != MSG_PORT
          && (address < 32'(LOW_BYTES) || address >= 32'h0001_0000 - 32'(HIGH_BYTES));
  endfunction
  function automatic logic is_port(logic [31:0] address);
    is_port = address == MSG_PORT || address == CONSOLE_PORT;
  endfunction

  // The boot loader.
  logic       rx_valid;
  logic [7:0] rx_data;
  uart_rx #(.CLKS_PER_BIT(CLKS_PER_BIT)) receiver (
      .clk, .rst, .rx(uart_rx), .valid(rx_valid), .data(rx_data));

  logic        load_write, core_rst;
  logic [13:0] load_word;
  logic [3:0]  load_lanes;
  logic [31:0] load_wdata, tick;
  /* verilator lint_off UNUSEDSIGNAL */
  logic        loading;
  /* verilator lint_on UNUSEDSIGNAL */
  boot_loader #(.LOW_BYTES(LOW_BYTES), .HIGH_BYTES(HIGH_BYTES)) loader (
      .clk, .rst, .rx_valid, .rx_data,
      .mem_write(load_write), .mem_word(load_word), .mem_lanes(load_lanes), .mem_wdata(load_wdata),
      .core_reset(core_rst), .tick, .failed, .loading);
  assign running = !core_rst;

  // The core.
  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata, dmem_rdata;
  logic        imem_error, dmem_write, dmem_byte, dmem_error;
  logic [3:0]  dmem_lanes;
  logic        irq, stall;
  logic        retire_valid, exc_valid;
  /* verilator lint_off UNUSEDSIGNAL */
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo;
  logic [4:0]  retire_rd, exc_code;
  logic [2:0]  retire_store_size;
  logic [31:0] retire_store_addr, retire_store_data;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status;
  logic        retire_rd_we, retire_cop0_we;
  logic [4:0]  retire_cop0_index;
  logic [31:0] retire_status, retire_cop0_value;
  /* verilator lint_on UNUSEDSIGNAL */
  mips1_core #(.SYNC_REGFILE(1'b1), .SERIAL_MULTIPLY(SERIAL_MULTIPLY)) core (
      .clk, .rst(core_rst), .stall, .reset_status(32'b0), .irq, .plant(mips1_core_pkg::FAULT_NONE),
      .imem_addr, .imem_data, .imem_error,
      .dmem_addr, .dmem_lanes, .dmem_write, .dmem_byte, .dmem_wdata, .dmem_rdata, .dmem_error,
      .retire_valid, .retire_pc, .retire_insn, .retire_rd, .retire_rd_value, .retire_hi, .retire_lo,
      .retire_store_size, .retire_store_addr, .retire_store_data, .retire_rd_we, .retire_status,
      .retire_cop0_we, .retire_cop0_index, .retire_cop0_value,
      .exc_valid, .exc_pc, .exc_code, .exc_epc, .exc_cause, .exc_badvaddr, .exc_status);

  typedef enum logic [2:0] {PH_FETCH, PH_LATCH, PH_DECODE, PH_ADDRESS, PH_EXECUTE} phase_e;
  phase_e phase;

  // RAM: the loader's while the core is stopped, else the phase's access.
  logic [31:0] ram_rdata, insn_q;
  logic [13:0] ram_word;
  logic [3:0]  ram_write;
  logic [31:0] ram_wdata;
  logic        ram_read;
  /* verilator lint_off UNUSEDSIGNAL */
  logic        ram_exists;  // the map below says the same from the address
  /* verilator lint_on UNUSEDSIGNAL */
  fpga_ram #(.LOW_BYTES(LOW_BYTES), .HIGH_BYTES(HIGH_BYTES)) ram (
      .clk, .word(ram_word), .read(ram_read), .write(ram_write), .wdata(ram_wdata), .rdata(ram_rdata),
      .exists(ram_exists));

  // The bus errors of the board's map: a fetch needs the whole word to be
  // RAM; a data access needs each of its bytes to be RAM, or a port for SB.
  assign imem_error = !is_ram(imem_addr) || !is_ram(imem_addr + 32'd3) || imem_addr[31:2] == MSG_PORT[31:2];
  always_comb begin
    dmem_error = 1'b0;
    for (int lane = 0; lane < 4; lane++) begin
      if (dmem_lanes[3 - lane]) begin
        if (!(is_ram(dmem_addr + 32'(lane)) || (dmem_byte && is_port(dmem_addr + 32'(lane))))) dmem_error = 1'b1;
      end
    end
  end
  assign imem_data = insn_q;
  assign dmem_rdata = ram_rdata;

  // A store commits in execute; a port byte waits for room in its queue.
  // What the store does is decided in the address phase, when everything
  // it depends on (the word, the registers, the pending interrupt) has
  // its final value, and registered: execute then needs no path from the
  // core's address adder to RAM or the queues.
  logic        msg_store, console_store, msg_store_q, console_store_q, store_q, port_wait, commit_store;
  logic [3:0]  store_lanes, store_lanes_q;
  logic [13:0] data_word_q;
  assign msg_store = dmem_write && dmem_addr[31:2] == MSG_PORT[31:2] && dmem_lanes[3];
  assign console_store = dmem_write && dmem_addr[31:2] == CONSOLE_PORT[31:2] && dmem_lanes[0];
  always_comb begin
    for (int lane = 0; lane < 4; lane++) store_lanes[3 - lane] = dmem_lanes[3 - lane] && is_ram(dmem_addr + 32'(lane));
  end
  always_ff @(posedge clk) begin
    if (phase == PH_ADDRESS) begin
      msg_store_q <= msg_store;
      console_store_q <= console_store;
      store_q <= dmem_write;
      store_lanes_q <= store_lanes;
      data_word_q <= dmem_addr[15:2];
    end
  end
  logic msg_full, console_full;
  assign port_wait = (msg_store_q && msg_full) || (console_store_q && console_full);
  assign stall = phase != PH_EXECUTE || port_wait;
  assign commit_store = phase == PH_EXECUTE && !port_wait && store_q && !core_rst;

  always_comb begin
    ram_word = imem_addr[15:2];
    ram_read = 1'b0;
    ram_write = 4'b0;
    ram_wdata = dmem_wdata;
    if (core_rst) begin
      ram_word = load_word;
      ram_write = load_write ? load_lanes : 4'b0;
      ram_wdata = load_wdata;
    end else begin
      case (phase)
        PH_FETCH: ram_read = 1'b1;
        PH_ADDRESS: begin ram_word = dmem_addr[15:2]; ram_read = 1'b1; end
        PH_EXECUTE: begin ram_word = data_word_q; ram_write = commit_store ? store_lanes_q : 4'b0; end
        default: ;
      endcase
    end
  end

  // The interrupt request of `--tick`: just after the retirement that
  // brings the count to a multiple of `tick`.
  logic [31:0] since_tick;
  always_ff @(posedge clk) begin
    irq <= 1'b0;
    if (core_rst) begin
      phase <= PH_FETCH;
      since_tick <= 32'd0;
    end else begin
      case (phase)
        PH_FETCH: phase <= PH_LATCH;
        PH_LATCH: begin insn_q <= ram_rdata; phase <= PH_DECODE; end
        PH_DECODE: phase <= PH_ADDRESS;
        PH_ADDRESS: phase <= PH_EXECUTE;
        default: if (retire_valid || exc_valid) phase <= PH_FETCH;
      endcase
      if (retire_valid && tick != 0) begin
        if (since_tick + 32'd1 == tick) begin
          since_tick <= 32'd0;
          irq <= 1'b1;
        end else begin
          since_tick <= since_tick + 32'd1;
        end
      end
    end
  end

  // The ports' queues and transmitters.
  port_uart #(.CLKS_PER_BIT(CLKS_PER_BIT), .QUEUE_LOG2(QUEUE_LOG2)) message (
      .clk, .rst, .push(commit_store && msg_store_q), .data(dmem_wdata[31:24]), .full(msg_full), .tx(message_tx));
  port_uart #(.CLKS_PER_BIT(CLKS_PER_BIT), .QUEUE_LOG2(QUEUE_LOG2)) console (
      .clk, .rst, .push(commit_store && console_store_q), .data(dmem_wdata[7:0]), .full(console_full),
      .tx(console_tx));
endmodule
