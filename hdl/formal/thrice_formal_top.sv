// The formal check around a core: the core (the module THRICE_FORMAL_CORE,
// a wrapper with the retirement port below) starts in any state, and each
// check compares its records with thrice_mips1_ref and with what the
// records before them said. `check` picks one check: an instruction's
// number from thrice_mips1_ref, or a property number below. A check looks
// at a record only once a record has gone before it, so that the core's
// own start, which may be any state, has been left behind; a multiply or
// divide only once an exception has, since an exception stops any unit
// under way while an unrelated retirement need not.
//
// The pc is followed from an exception on, since from any state the
// core's next pc may be anything.
//
// With KERNEL_ONLY the check assumes the core runs in kernel mode (Status
// KUc 0 before each instruction), for cores that have no user mode.
`ifndef THRICE_FORMAL_CORE
`define THRICE_FORMAL_CORE thrice_formal_core
`endif
module thrice_formal_top #(
    parameter bit KERNEL_ONLY = 1'b0
) (
    input logic       clk,
    input logic       irq,    // the interrupt request the core is given
    // Which check: held constant for a whole run (thrice-formal fixes these
    // bits in the model it hands the solver, so one model serves them all).
    input logic [7:0] check
`ifdef THRICE_FORMAL_SELECT
    // One more such input of the core's wrapper, set per run the same way
    // (the example core's planted fault).
    , input logic [`THRICE_FORMAL_SELECT_WIDTH-1:0] `THRICE_FORMAL_SELECT
`endif
);
  // Properties, numbered after the instructions.
  localparam logic [7:0] CHECK_EXCEPTION_ENTRY = 8'd100;  // EPC, Cause.BD and ExcCode, BadVAddr, the KU/IE stack push
  localparam logic [7:0] CHECK_VICTIM_WRITES = 8'd101;    // an exception's victim writes no register and no memory
  localparam logic [7:0] CHECK_PC = 8'd102;               // each record's pc follows from the records before (delay slots included)
  localparam logic [7:0] CHECK_INTERRUPT = 8'd103;        // interrupts only with IEc set, and a request with IEc set taken next
  localparam logic [7:0] CHECK_REGFILE = 8'd104;          // operands read equal what the trace last wrote; $0 is never written
  localparam logic [7:0] CHECK_STORE_BUS = 8'd105;        // memory is written only by a retiring store, with its bytes
  localparam logic [7:0] CHECK_DIVIDE_BY_ZERO = 8'd106;   // DIV and DIVU by zero leave what an R3000 leaves
  localparam logic [7:0] CHECK_WAIT_HOLDS = 8'd107;       // a clock with no record shows, at the next, the same instruction and operands

  localparam logic [4:0] EXC_INT = 5'd0, EXC_ADEL = 5'd4, EXC_ADES = 5'd5, EXC_IBE = 5'd6, EXC_DBE = 5'd7, EXC_CPU = 5'd11;
  localparam logic [31:0] EXCEPTION_VECTOR = 32'h0000_003C;

  logic        retire_valid, exc_valid;
  logic [31:0] retire_pc, retire_insn, retire_rd_value, retire_hi, retire_lo;
  logic [4:0]  retire_rd, exc_code, retire_cop0_index;
  logic [2:0]  retire_store_size;
  logic [31:0] retire_store_addr, retire_store_data, retire_status, retire_cop0_value, retire_next_pc;
  logic        retire_rd_we, retire_cop0_we;
  logic [31:0] retire_rs_value, retire_rt_value, retire_load_addr, retire_load_data;
  logic [2:0]  retire_load_size;
  logic [31:0] exc_pc, exc_epc, exc_cause, exc_badvaddr, exc_status;
  logic        exc_rd_we, exc_store_we;
  logic        bus_store_valid;
  logic [31:0] bus_store_addr, bus_store_data;
  logic [3:0]  bus_store_lanes;

  `THRICE_FORMAL_CORE core (.*);

  logic        record;
  logic [31:0] record_pc;
  assign record = retire_valid || exc_valid;
  assign record_pc = exc_valid ? exc_pc : retire_pc;

  // What the records so far have shown; nothing at the start.
  logic        seen, seen_exception, prev_branch;
  logic        pc_known, npc_known, hilo_known, status_known, epc_known, badvaddr_known, cause_known;
  logic [31:0] pc_expected, npc_expected, hi_seen, lo_seen, status_seen, epc_seen, badvaddr_seen, cause_seen;
  logic        irq_owed;
  (* anyconst *) logic [4:0] check_reg;
  logic        reg_known;
  logic [31:0] reg_seen;
  initial begin
    seen = 1'b0; seen_exception = 1'b0; prev_branch = 1'b0;
    pc_known = 1'b0; npc_known = 1'b0; hilo_known = 1'b0; status_known = 1'b0;
    epc_known = 1'b0; badvaddr_known = 1'b0; cause_known = 1'b0;
    irq_owed = 1'b0; reg_known = 1'b0;
  end

  logic [6:0]  id;
  logic        ref_reads_rs, ref_reads_rt, ref_exc, ref_sets_badvaddr, ref_writes_rd, ref_reads_cop0;
  logic [4:0]  ref_exc_code, ref_rd, ref_cop0_index;
  logic [1:0]  ref_exc_ce;
  logic [31:0] ref_badvaddr, ref_rd_value, ref_hi, ref_lo, ref_load_addr, ref_store_addr, ref_store_data;
  logic [31:0] ref_branch_dest, ref_status;
  logic        ref_writes_hilo, ref_writes_hi, ref_writes_lo, ref_divides, ref_mem_access, ref_loads;
  logic        ref_is_branch, ref_cop0_we;
  logic [2:0]  ref_store_size, ref_load_size;
  thrice_mips1_ref reference (
      .pc(record_pc), .insn(retire_insn), .rs_value(retire_rs_value), .rt_value(retire_rt_value),
      .load_data(retire_load_data), .status(status_seen),
      .id(id), .reads_rs(ref_reads_rs), .reads_rt(ref_reads_rt),
      .exc(ref_exc), .exc_code(ref_exc_code), .exc_ce(ref_exc_ce),
      .sets_badvaddr(ref_sets_badvaddr), .badvaddr(ref_badvaddr),
      .writes_rd(ref_writes_rd), .rd(ref_rd), .rd_value(ref_rd_value), .reads_cop0(ref_reads_cop0),
      .writes_hilo(ref_writes_hilo), .writes_hi(ref_writes_hi), .writes_lo(ref_writes_lo),
      .hi_value(ref_hi), .lo_value(ref_lo), .divides(ref_divides),
      .mem_access(ref_mem_access), .loads(ref_loads), .load_addr(ref_load_addr), .load_size(ref_load_size),
      .store_size(ref_store_size), .store_addr(ref_store_addr), .store_data(ref_store_data),
      .is_branch(ref_is_branch), .branch_dest(ref_branch_dest), .status_out(ref_status),
      .cop0_we(ref_cop0_we), .cop0_index(ref_cop0_index));

  // What MFC0 must read, where the records have shown it (Cause.IP2 aside,
  // which follows the request line).
  logic        cop0_known;
  logic [31:0] cop0_expected, cop0_mask;
  always_comb begin
    cop0_known = 1'b1;
    cop0_expected = 32'b0;
    cop0_mask = 32'hFFFF_FFFF;
    case (retire_insn[15:11])
      5'd8: begin cop0_known = badvaddr_known; cop0_expected = badvaddr_seen; end
      5'd12: begin cop0_known = status_known; cop0_expected = status_seen; end
      5'd13: begin cop0_known = cause_known; cop0_expected = cause_seen; cop0_mask = 32'hFFFF_FBFF; end
      5'd14: begin cop0_known = epc_known; cop0_expected = epc_seen; end
      5'd15: cop0_expected = 32'h0000_0200;
      default: ;
    endcase
  end

  // The instruction check: the record is the one the reference gives.
  logic insn_bad, rd_bad, hilo_bad, store_bad, cop0_bad;
  logic [31:0] rd_expected;
  logic        rd_known;
  always_comb begin
    rd_known = 1'b1;
    rd_expected = ref_rd_value;
    if (ref_reads_cop0) begin rd_known = cop0_known; rd_expected = cop0_expected & cop0_mask; end
    else if (id == 7'd11) begin rd_known = hilo_known; rd_expected = hi_seen; end
    else if (id == 7'd13) begin rd_known = hilo_known; rd_expected = lo_seen; end
    rd_bad = retire_rd_we != (ref_writes_rd && ref_rd != 5'd0) ||
             (retire_rd_we && (retire_rd != ref_rd ||
                               (rd_known && (retire_rd_value & (ref_reads_cop0 ? cop0_mask : 32'hFFFF_FFFF)) != rd_expected))) ||
             retire_load_size != ref_load_size || (ref_loads && retire_load_addr != ref_load_addr);
    // A quotient and remainder as the reference makes them of these
    // operands (a core whose divider is replaced by what it computes
    // makes them of the same operands, with the same circuit).
    if (ref_divides) hilo_bad = {retire_hi, retire_lo} != {ref_hi, ref_lo};
    // The product the reference makes of these operands; with the same
    // instruction and operands a clock before, the one it made then (the
    // same value): a core that registers its product made it then, and the
    // solver then compares the same circuit with itself.
    else if (ref_writes_hilo) hilo_bad = {retire_hi, retire_lo} != (last_same ? last_product : {ref_hi, ref_lo});
    else hilo_bad = (ref_writes_hi ? retire_hi != ref_hi : hilo_known && retire_hi != hi_seen) ||
                    (ref_writes_lo ? retire_lo != ref_lo : hilo_known && retire_lo != lo_seen);
    store_bad = retire_store_size != ref_store_size ||
                (ref_store_size != 3'd0 && (retire_store_addr != ref_store_addr || retire_store_data != ref_store_data));
    cop0_bad = retire_status != ref_status || retire_cop0_we != ref_cop0_we ||
               (ref_cop0_we && (retire_cop0_index != ref_cop0_index ||
                                (ref_cop0_index == 5'd12 && retire_cop0_value != ref_status) ||
                                (ref_cop0_index == 5'd13 && retire_cop0_value[9:8] != retire_rt_value[9:8])));
    if (exc_valid) begin
      case (exc_code)
        EXC_INT, EXC_IBE: insn_bad = 1'b0;  // the request line's and the memory's choices
        EXC_DBE: insn_bad = !ref_mem_access;
        default: insn_bad = !ref_exc || exc_code != ref_exc_code || (exc_code == EXC_CPU && exc_cause[29:28] != ref_exc_ce);
      endcase
    end else begin
      // A branch in a delay slot is left open by the architecture.
      insn_bad = !(ref_is_branch && prev_branch) &&
                 (ref_exc || rd_bad || hilo_bad || store_bad || cop0_bad ||
                  (ref_is_branch && retire_next_pc != ref_branch_dest));
    end
  end

  // The operands and product of the clock before.
  logic        last_same;
  logic [31:0] last_insn, last_rs, last_rt;
  logic [63:0] last_product;
  always_ff @(posedge clk) begin
    last_insn <= retire_insn;
    last_rs <= retire_rs_value;
    last_rt <= retire_rt_value;
    last_product <= {ref_hi, ref_lo};
  end
  assign last_same = last_insn == retire_insn && last_rs == retire_rs_value && last_rt == retire_rt_value;

  // A core that waits on a multiply or divide (a clock with no record)
  // shows the same instruction, and the same operands, the clock after:
  // the wait-holds check proves it, and the multiply and divide checks
  // assume it, so that the product a core registered while it waited is
  // compared with the reference's product of that clock.
  logic waited;
  initial waited = 1'b0;
  always_ff @(posedge clk) waited <= !record;
  logic checks_hilo;
  // The reference's ID_MULT, ID_MULTU, ID_DIV and ID_DIVU.
  assign checks_hilo = check == {1'b0, 7'd15} || check == {1'b0, 7'd16} || check == {1'b0, 7'd17} || check == {1'b0, 7'd18};

  // Exception entry.
  logic entry_bad;
  assign entry_bad = exc_epc != (prev_branch ? record_pc - 32'd4 : record_pc) ||
                     exc_cause[31] != prev_branch || exc_cause[6:2] != exc_code ||
                     exc_status != {status_seen[31:6], status_seen[3:0], 2'b00} ||
                     (cause_known && exc_cause[9:8] != cause_seen[9:8]) ||
                     ((exc_code == EXC_ADEL || exc_code == EXC_ADES) ? (ref_sets_badvaddr && exc_badvaddr != ref_badvaddr)
                                                                      : (badvaddr_known && exc_badvaddr != badvaddr_seen));

  // The pc.
  logic pc_bad;
  assign pc_bad = (retire_valid && exc_valid) || (pc_known && record_pc != pc_expected) ||
                  (retire_valid && !ref_is_branch && npc_known && retire_next_pc != npc_expected);

  // Interrupts: IEc after this cycle's record, for a request made now.
  logic iec_after, interrupt_bad;
  assign iec_after = retire_valid ? retire_status[0] : !exc_valid && status_known && status_seen[0];
  assign interrupt_bad = (exc_valid && exc_code == EXC_INT && status_known && !status_seen[0]) ||
                         (irq_owed && record && !(exc_valid && exc_code == EXC_INT));

  // The register file.
  logic [31:0] reg_expected;
  logic        reg_expected_known, regfile_bad;
  // $0 is never written; what it reads from any state is not checked (a
  // core may keep it in the file, where any state holds any value).
  assign reg_expected_known = reg_known;
  assign reg_expected = reg_seen;
  assign regfile_bad = retire_valid &&
                       ((retire_rd_we && retire_rd == 5'd0) ||
                        (reg_expected_known &&
                         ((ref_reads_rs && retire_insn[25:21] == check_reg && retire_rs_value != reg_expected) ||
                          (ref_reads_rt && retire_insn[20:16] == check_reg && retire_rt_value != reg_expected))));

  // Memory writes: the bytes of the store that retires in the same cycle.
  logic [3:0]  store_lanes;
  logic [31:0] store_word;
  logic        bus_bad;
  always_comb begin
    store_lanes = 4'b0;
    store_word = 32'b0;
    case (retire_store_size)
      3'd1: begin store_lanes = 4'b1000 >> retire_store_addr[1:0]; store_word = {4{retire_store_data[7:0]}}; end
      3'd2: begin store_lanes = 4'b1100 >> retire_store_addr[1:0]; store_word = {2{retire_store_data[15:0]}}; end
      3'd3: begin
        store_lanes = 4'b1110 >> retire_store_addr[1:0];
        store_word = retire_store_addr[1:0] == 2'd0 ? {retire_store_data[23:0], 8'b0} : retire_store_data;
      end
      3'd4: begin store_lanes = 4'b1111; store_word = retire_store_data << {retire_store_addr[1:0], 3'b0}; end
      default: ;
    endcase
    if (retire_store_size == 3'd4 && retire_store_addr[1:0] != 2'd0) store_lanes = 4'b0;  // no such store
    bus_bad = bus_store_valid &&
              (!retire_valid || retire_store_size == 3'd0 || bus_store_lanes != store_lanes ||
               bus_store_addr[31:2] != retire_store_addr[31:2] ||
               (bus_store_lanes[3] && bus_store_data[31:24] != store_word[31:24]) ||
               (bus_store_lanes[2] && bus_store_data[23:16] != store_word[23:16]) ||
               (bus_store_lanes[1] && bus_store_data[15:8] != store_word[15:8]) ||
               (bus_store_lanes[0] && bus_store_data[7:0] != store_word[7:0]));
  end

  logic fail;
  always_comb begin
    case (check)
      CHECK_EXCEPTION_ENTRY: fail = seen && exc_valid && entry_bad;
      CHECK_VICTIM_WRITES: fail = exc_valid && (exc_rd_we || exc_store_we);
      CHECK_PC: fail = record && pc_bad;
      CHECK_INTERRUPT: fail = interrupt_bad;
      CHECK_REGFILE: fail = regfile_bad;
      CHECK_STORE_BUS: fail = seen && bus_bad;
      CHECK_DIVIDE_BY_ZERO: fail = seen && retire_valid && ref_divides && retire_rt_value == 32'b0 && insn_bad;
      CHECK_WAIT_HOLDS: fail = waited && !last_same;
      default: fail = (ref_writes_hilo || ref_divides ? seen_exception : seen) && record && {1'b0, id} == check && insn_bad;
    endcase
  end
  always @* begin
    if (KERNEL_ONLY && status_known) assume (!status_seen[1]);
    if (checks_hilo && waited) assume (last_same);
    assert (!fail);
  end

  // What this cycle's record shows, for the records after it.
  always_ff @(posedge clk) begin
    if (record) begin
      seen <= 1'b1;
      prev_branch <= retire_valid && ref_is_branch;
      status_known <= 1'b1;
      status_seen <= exc_valid ? exc_status : retire_status;
    end
    if (retire_valid) begin
      hilo_known <= 1'b1;
      hi_seen <= retire_hi;
      lo_seen <= retire_lo;
      if (ref_is_branch) begin
        // Its delay slot follows, if the branch itself was where the
        // records led (from any state the core's next pc may be anything).
        pc_known <= pc_known && !prev_branch; pc_expected <= record_pc + 32'd4;
        npc_known <= pc_known && !prev_branch; npc_expected <= ref_branch_dest;
      end else begin
        pc_known <= npc_known; pc_expected <= npc_expected;
        npc_expected <= npc_expected + 32'd4;
      end
      if (retire_cop0_we && retire_cop0_index == 5'd13) cause_seen[9:8] <= retire_rt_value[9:8];
      if (retire_rd_we && retire_rd == check_reg) begin reg_known <= 1'b1; reg_seen <= retire_rd_value; end
    end
    if (exc_valid) begin
      seen_exception <= 1'b1;
      pc_known <= 1'b1; pc_expected <= EXCEPTION_VECTOR;
      npc_known <= 1'b1; npc_expected <= EXCEPTION_VECTOR + 32'd4;
      epc_known <= 1'b1; epc_seen <= exc_epc;
      badvaddr_known <= 1'b1; badvaddr_seen <= exc_badvaddr;
      cause_known <= 1'b1; cause_seen <= exc_cause;
      if (exc_rd_we) reg_known <= 1'b0;
    end
    irq_owed <= (irq_owed || (irq && iec_after)) && !(exc_valid && exc_code == EXC_INT);
  end
endmodule
