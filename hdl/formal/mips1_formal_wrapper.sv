// The example core wired for thrice-formal: mips1_core out of reset, its
// memory free to answer anything (but a fetch that the core waits on
// holds its word, as a memory does), the request line from the check, and
// the bus's stores as the check's store port. `plant` plants one of
// mips1_core_pkg's faults (thrice-formal --select plant:5=N; 0 none).
module mips1_formal_wrapper (
    input  logic        clk,
    input  logic        irq,
    input  logic [4:0]  plant,
    output logic        retire_valid,
    output logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo,
    output logic [4:0]  retire_rd,
    output logic        retire_rd_we,
    output logic [2:0]  retire_store_size,
    output logic [31:0] retire_store_addr, retire_store_data,
    output logic [31:0] retire_status,
    output logic        retire_cop0_we,
    output logic [4:0]  retire_cop0_index,
    output logic [31:0] retire_cop0_value, retire_next_pc,
    output logic [31:0] retire_rs_value, retire_rt_value, retire_load_addr, retire_load_data,
    output logic [2:0]  retire_load_size,
    output logic        exc_valid,
    output logic [31:0] exc_pc,
    output logic [4:0]  exc_code,
    output logic [31:0] exc_epc, exc_cause, exc_badvaddr, exc_status,
    output logic        exc_rd_we, exc_store_we,
    output logic        bus_store_valid,
    output logic [31:0] bus_store_addr, bus_store_data,
    output logic [3:0]  bus_store_lanes
);
  (* anyseq *) logic [31:0] fetched, dmem_rdata;
  (* anyseq *) logic        fetch_error, dmem_error;
  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata;
  logic        imem_error, dmem_write, dmem_byte;
  logic [3:0]  dmem_lanes;

  // A multiply or divide keeps its instruction word while the core waits.
  logic        waited;
  logic [31:0] held_word, held_addr;
  logic        held_error;
  always_ff @(posedge clk) begin
    waited <= !retire_valid && !exc_valid;
    held_word <= imem_data;
    held_addr <= imem_addr;
    held_error <= imem_error;
  end
  logic hold;
  assign hold = waited && held_addr == imem_addr;
  assign imem_data = hold ? held_word : fetched;
  assign imem_error = hold ? held_error : fetch_error;

  mips1_core core (.clk(clk), .rst(1'b0), .stall(1'b0), .reset_status(32'b0), .irq(irq), .*);

  assign bus_store_valid = dmem_write;
  assign bus_store_addr = dmem_addr;
  assign bus_store_data = dmem_wdata;
  assign bus_store_lanes = dmem_lanes;
endmodule
