  // The signals of mips1_core's ports, which both tops connect by name
  // (.*) to the core, to board_memory and to their own logic.
  logic [31:0] imem_addr, imem_data, dmem_addr, dmem_wdata, dmem_rdata;
  logic        imem_error, dmem_write, dmem_byte, dmem_error;
  logic [3:0]  dmem_lanes;
  logic        irq;
  logic        stall;  // the core never waits for this memory
  assign stall = 1'b0;

  logic        retire_valid, exc_valid;
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo;
  logic [4:0]  retire_rd, exc_code;
  logic [2:0]  retire_store_size;
  logic [31:0] retire_store_addr, retire_store_data;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status;
  logic        retire_rd_we, retire_cop0_we;
  logic [4:0]  retire_cop0_index;
  logic [31:0] retire_status, retire_cop0_value, retire_next_pc;
  logic        exc_rd_we, exc_store_we;
  logic [31:0] retire_rs_value, retire_rt_value, retire_load_addr, retire_load_data;
  logic [2:0]  retire_load_size;
