// The core alone, for its size and speed on an FPGA: its inputs come from
// a shift register fed by one pin and every output is folded into one
// registered pin, so that the place and route sees the core's own paths
// between flip-flops (configured as the FPGA tops use it).
module core_alone #(
    parameter bit SERIAL_MULTIPLY = 1'b0
) (
    input  logic clk,
    input  logic data_in,
    output logic data_out
);
  logic [101:0] inputs;
  always_ff @(posedge clk) inputs <= {inputs[100:0], data_in};

  logic [31:0] imem_addr, dmem_addr, dmem_wdata;
  logic        dmem_write, dmem_byte;
  logic [3:0]  dmem_lanes;
  logic        retire_valid, exc_valid;
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo;
  logic [4:0]  retire_rd, exc_code;
  logic [2:0]  retire_store_size;
  logic [31:0] retire_store_addr, retire_store_data;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status;
  logic        retire_rd_we, retire_cop0_we;
  logic [4:0]  retire_cop0_index;
  logic [31:0] retire_status, retire_cop0_value;
  mips1_core #(.SYNC_REGFILE(1'b1), .SERIAL_MULTIPLY(SERIAL_MULTIPLY)) core (
      .clk, .rst(inputs[101]), .stall(inputs[100]), .reset_status(32'b0), .irq(inputs[99]),
      .plant(mips1_core_pkg::FAULT_NONE),
      .imem_addr, .imem_data(inputs[31:0]), .imem_error(inputs[98]),
      .dmem_addr, .dmem_lanes, .dmem_write, .dmem_byte, .dmem_wdata, .dmem_rdata(inputs[63:32]),
      .dmem_error(inputs[97]),
      .retire_valid, .retire_pc, .retire_insn, .retire_rd, .retire_rd_value, .retire_hi, .retire_lo,
      .retire_store_size, .retire_store_addr, .retire_store_data, .retire_rd_we, .retire_status,
      .retire_cop0_we, .retire_cop0_index, .retire_cop0_value,
      .exc_valid, .exc_pc, .exc_code, .exc_epc, .exc_cause, .exc_badvaddr, .exc_status);

  always_ff @(posedge clk)
    data_out <= ^{imem_addr, dmem_addr, dmem_wdata, dmem_write, dmem_byte, dmem_lanes, retire_valid, exc_valid,
                  retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo, retire_rd, exc_code,
                  retire_store_size, retire_store_addr, retire_store_data, exc_pc, exc_epc, exc_cause,
                  exc_badvaddr, exc_status, retire_rd_we, retire_cop0_we, retire_cop0_index, retire_status,
                  retire_cop0_value};
endmodule
