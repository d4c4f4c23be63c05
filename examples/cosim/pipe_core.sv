// A five-stage pipelined MIPS-I integer core, the core of the second wiring
// example: fetch, decode, execute, memory, write-back; results forwarded
// into execute from memory and write-back; one stall cycle when an
// instruction uses the register a load in execute writes; branches and
// jumps resolved in execute, with their delay slot in decode, so that the
// word fetched after the slot is flushed when they go elsewhere; and a
// multiply/divide unit that does not block: MULT, MULTU, DIV and DIVU write
// HI and LO some cycles after they retire, and the next instruction that
// touches HI or LO waits in decode until the unit and every HI/LO write
// ahead of it are done.
//
// It has no coprocessor 0, no exceptions and no interrupts, so it runs
// programs that never trap (`alu`, `branch` and `memory`, and `thrice gen
// --no-traps`). Like many pipelined cores it has no retirement port: what a
// testbench sees is its fetch, its stall and flush, its data bus, the
// register file's write port in write-back and the HI/LO write.
//
// `plant` puts one fault in, for the planted-fault table of the example.
module pipe_core (
    input  logic        clk,
    input  logic        rst,
    input  logic [1:0]  plant,       // 0 none, 1 no forwarding from memory, 2 no flush, 3 MULTU as MULT

    output logic [31:0] imem_addr,   // fetch, answered in the same cycle
    input  logic [31:0] imem_data,

    output logic [31:0] dmem_addr,   // word address of the memory stage's access
    output logic [3:0]  dmem_lanes,  // bytes of the word accessed, bit 3 the lowest address
    output logic        dmem_write,
    output logic [31:0] dmem_wdata,
    input  logic [31:0] dmem_rdata,

    output logic        stall,       // decode and fetch hold; a bubble enters execute
    output logic        flush,       // the word fetched this cycle does not enter decode

    output logic        rf_we,       // write-back writes the register file (never $0)
    output logic [4:0]  rf_waddr,
    output logic [31:0] rf_wdata,

    output logic        hilo_we,     // HI and LO are written this cycle, to these values
    output logic [31:0] hilo_hi,
    output logic [31:0] hilo_lo
);
  localparam int MULT_CYCLES = 4;
  localparam int DIV_CYCLES = 16;

  // ---- Decoding, shared by the stages ----
  /* verilator lint_off UNUSEDSIGNAL */
  function automatic logic [5:0] op(logic [31:0] i);
    op = i[31:26];
  endfunction
  function automatic logic [5:0] fn(logic [31:0] i);
    fn = i[5:0];
  endfunction
  /* verilator lint_on UNUSEDSIGNAL */
  function automatic logic special(logic [31:0] i, logic [5:0] f);
    special = op(i) == 6'h00 && fn(i) == f;
  endfunction
  function automatic logic is_load(logic [31:0] i);
    is_load = op(i) >= 6'h20 && op(i) <= 6'h26 && op(i) != 6'h27;
  endfunction
  function automatic logic is_store(logic [31:0] i);
    is_store = op(i) == 6'h28 || op(i) == 6'h29 || op(i) == 6'h2A || op(i) == 6'h2B || op(i) == 6'h2E;
  endfunction
  function automatic logic is_muldiv(logic [31:0] i);
    is_muldiv = op(i) == 6'h00 && fn(i) >= 6'h18 && fn(i) <= 6'h1B;
  endfunction
  // Writes HI or LO: at write-back (MTHI, MTLO) or from the unit.
  function automatic logic writes_hilo(logic [31:0] i);
    writes_hilo = is_muldiv(i) || special(i, 6'h11) || special(i, 6'h13);
  endfunction
  function automatic logic touches_hilo(logic [31:0] i);
    touches_hilo = writes_hilo(i) || special(i, 6'h10) || special(i, 6'h12);
  endfunction
  // The general register an instruction writes, 0 for none.
  function automatic logic [4:0] dest(logic [31:0] i);
    logic [5:0] o;
    o = op(i);
    dest = 5'd0;
    if (o == 6'h00) begin
      if (!(fn(i) == 6'h08 || fn(i) == 6'h0C || fn(i) == 6'h0D || fn(i) == 6'h11 || fn(i) == 6'h13 || is_muldiv(i)))
        dest = i[15:11];
    end else if (o == 6'h01) begin
      if (i[20]) dest = 5'd31;  // BLTZAL, BGEZAL
    end else if (o == 6'h03) begin
      dest = 5'd31;
    end else if ((o >= 6'h08 && o <= 6'h0F) || is_load(i)) begin
      dest = i[20:16];
    end
  endfunction
  function automatic logic reads_rs(logic [31:0] i);
    logic [5:0] o;
    o = op(i);
    if (o == 6'h00) reads_rs = !(fn(i) == 6'h00 || fn(i) == 6'h02 || fn(i) == 6'h03 || fn(i) == 6'h10 || fn(i) == 6'h12);
    else reads_rs = !(o == 6'h02 || o == 6'h03 || o == 6'h0F);
  endfunction
  function automatic logic reads_rt(logic [31:0] i);
    logic [5:0] o;
    o = op(i);
    reads_rt = o == 6'h00 || o == 6'h04 || o == 6'h05 || is_store(i) || o == 6'h22 || o == 6'h26;
  endfunction

  // ---- State ----
  logic [31:0] regs[32];
  logic [31:0] pc, hi, lo;
  logic        id_valid, ex_valid, mem_valid, wb_valid;
  logic [31:0] id_pc, id_insn, ex_pc, ex_insn, ex_a, ex_b;
  logic [31:0] mem_insn, mem_result, mem_address, mem_b, mem_wdata;
  logic [3:0]  mem_lanes;
  logic [4:0]  mem_dest, wb_dest;
  logic [31:0] wb_insn, wb_value;
  // The multiply/divide unit: cycles left and the values it will write.
  logic [4:0]  unit_left;
  logic [31:0] unit_hi, unit_lo;

  // ---- Decode: register reads (write-back's value passes through) and the stall ----
  function automatic logic [31:0] read(logic [4:0] r);
    if (r == 5'd0) read = 32'b0;
    else if (rf_we && rf_waddr == r) read = rf_wdata;
    else read = regs[r];
  endfunction
  wire [4:0] id_rs = id_insn[25:21], id_rt = id_insn[20:16];
  wire load_use = ex_valid && is_load(ex_insn) && dest(ex_insn) != 5'd0 &&
                  ((reads_rs(id_insn) && id_rs == dest(ex_insn)) || (reads_rt(id_insn) && id_rt == dest(ex_insn)));
  wire hilo_wait = touches_hilo(id_insn) && (unit_left != 5'd0 || (ex_valid && writes_hilo(ex_insn)) ||
                                             (mem_valid && writes_hilo(mem_insn)) || (wb_valid && writes_hilo(wb_insn)));
  assign stall = id_valid && (load_use || hilo_wait);

  // ---- Execute: forwarded operands, the result, the branch, the access ----
  wire [4:0] ex_rs = ex_insn[25:21], ex_rt = ex_insn[20:16];
  wire mem_forwards = mem_valid && !is_load(mem_insn) && mem_dest != 5'd0 && plant != 2'd1;
  wire [31:0] a = mem_forwards && mem_dest == ex_rs ? mem_result : wb_valid && wb_dest != 5'd0 && wb_dest == ex_rs ? wb_value : ex_a;
  wire [31:0] b = mem_forwards && mem_dest == ex_rt ? mem_result : wb_valid && wb_dest != 5'd0 && wb_dest == ex_rt ? wb_value : ex_b;
  wire [31:0] imm_s = {{16{ex_insn[15]}}, ex_insn[15:0]};
  wire [31:0] imm_z = {16'b0, ex_insn[15:0]};
  wire [4:0]  sa = ex_insn[10:6];
  wire [31:0] address = a + imm_s;
  wire [1:0]  offset = address[1:0];
  logic [31:0] result, target, wdata;
  logic        taken;
  logic [3:0]  lanes;
  always_comb begin
    result = 32'b0;
    taken = 1'b0;
    target = ex_pc + 32'd4 + {imm_s[29:0], 2'b00};
    case (op(ex_insn))
      6'h00:
        case (fn(ex_insn))
          6'h00: result = b << sa;
          6'h02: result = b >> sa;
          6'h03: result = $signed(b) >>> sa;
          6'h04: result = b << a[4:0];
          6'h06: result = b >> a[4:0];
          6'h07: result = $signed(b) >>> a[4:0];
          6'h08: begin taken = 1'b1; target = a; end
          6'h09: begin taken = 1'b1; target = a; result = ex_pc + 32'd8; end
          6'h10: result = hi;
          6'h12: result = lo;
          6'h20, 6'h21: result = a + b;
          6'h22, 6'h23: result = a - b;
          6'h24: result = a & b;
          6'h25: result = a | b;
          6'h26: result = a ^ b;
          6'h27: result = ~(a | b);
          6'h2A: result = {31'b0, $signed(a) < $signed(b)};
          6'h2B: result = {31'b0, a < b};
          default: ;
        endcase
      6'h01: begin
        taken = ex_insn[16] ? !a[31] : a[31];
        result = ex_pc + 32'd8;
      end
      6'h02, 6'h03: begin
        taken = 1'b1;
        target = {ex_pc[31:28], ex_insn[25:0], 2'b00};
        result = ex_pc + 32'd8;
      end
      6'h04: taken = a == b;
      6'h05: taken = a != b;
      6'h06: taken = a[31] || a == 32'b0;
      6'h07: taken = !a[31] && a != 32'b0;
      6'h08, 6'h09: result = a + imm_s;
      6'h0A: result = {31'b0, $signed(a) < $signed(imm_s)};
      6'h0B: result = {31'b0, a < imm_s};
      6'h0C: result = a & imm_z;
      6'h0D: result = a | imm_z;
      6'h0E: result = a ^ imm_z;
      6'h0F: result = {ex_insn[15:0], 16'b0};
      default: ;
    endcase
    // The store's lanes and the bytes in them, big-endian.
    lanes = 4'b0;
    wdata = b;
    case (op(ex_insn))
      6'h28: begin lanes = 4'b1000 >> offset; wdata = {4{b[7:0]}}; end
      6'h29: begin lanes = offset[1] ? 4'b0011 : 4'b1100; wdata = {2{b[15:0]}}; end
      6'h2B: lanes = 4'b1111;
      6'h2A: begin lanes = 4'b1111 >> offset; wdata = b >> {offset, 3'b000}; end
      6'h2E: begin lanes = 4'b1111 << ~offset; wdata = b << {~offset, 3'b000}; end
      default: ;
    endcase
  end
  assign flush = ex_valid && taken && plant != 2'd2;
  assign imem_addr = pc;

  // ---- Memory: the access, the loaded value ----
  assign dmem_addr = {mem_address[31:2], 2'b00};
  assign dmem_lanes = mem_lanes;
  assign dmem_write = mem_valid && mem_lanes != 4'b0;
  assign dmem_wdata = mem_wdata;
  wire [1:0] mo = mem_address[1:0];
  wire [7:0] byte_at = dmem_rdata[{~mo, 3'b000} +: 8];
  wire [15:0] half_at = mo[1] ? dmem_rdata[15:0] : dmem_rdata[31:16];
  logic [31:0] loaded;
  always_comb begin
    case (op(mem_insn))
      6'h20: loaded = {{24{byte_at[7]}}, byte_at};
      6'h24: loaded = {24'b0, byte_at};
      6'h21: loaded = {{16{half_at[15]}}, half_at};
      6'h25: loaded = {16'b0, half_at};
      // LWL and LWR merge the bytes they load into rt's old value.
      6'h22: loaded = (dmem_rdata << {mo, 3'b000}) | (mem_b & ~(32'hFFFF_FFFF << {mo, 3'b000}));
      6'h26: loaded = (dmem_rdata >> {~mo, 3'b000}) | (mem_b & ~(32'hFFFF_FFFF >> {~mo, 3'b000}));
      default: loaded = dmem_rdata;
    endcase
  end

  // ---- Write-back ----
  assign rf_we = wb_valid && wb_dest != 5'd0;
  assign rf_waddr = wb_dest;
  assign rf_wdata = wb_value;
  wire wb_mthi = wb_valid && special(wb_insn, 6'h11), wb_mtlo = wb_valid && special(wb_insn, 6'h13);
  wire unit_done = unit_left == 5'd1;
  assign hilo_we = wb_mthi || wb_mtlo || unit_done;
  assign hilo_hi = unit_done ? unit_hi : wb_mthi ? wb_value : hi;
  assign hilo_lo = unit_done ? unit_lo : wb_mtlo ? wb_value : lo;

  // The unit's result for a MULT or DIV in execute, as the R3000 gives it
  // (division by zero and 0x80000000 / -1 included).
  logic [63:0] product;
  logic [31:0] quotient, remainder, a_mag, b_mag;
  always_comb begin
    logic signed_op;
    signed_op = fn(ex_insn) == 6'h18 || fn(ex_insn) == 6'h1A;
    if (plant == 2'd3 && fn(ex_insn) == 6'h19) signed_op = 1'b1;
    product = signed_op ? {{32{a[31]}}, a} * {{32{b[31]}}, b} : {32'b0, a} * {32'b0, b};
    a_mag = signed_op && a[31] ? -a : a;
    b_mag = signed_op && b[31] ? -b : b;
    if (b == 32'b0) begin
      quotient = signed_op ? (a[31] ? 32'd1 : 32'hFFFF_FFFF) : 32'hFFFF_FFFF;
      remainder = a;
    end else begin
      quotient = a_mag / b_mag;
      remainder = a_mag % b_mag;
      if (signed_op && (a[31] ^ b[31])) quotient = -quotient;
      if (signed_op && a[31]) remainder = -remainder;
    end
  end

  always_ff @(posedge clk) begin
    if (rst) begin
      pc <= 32'b0;
      id_valid <= 1'b0;
      ex_valid <= 1'b0;
      mem_valid <= 1'b0;
      wb_valid <= 1'b0;
      hi <= 32'b0;
      lo <= 32'b0;
      unit_left <= 5'd0;
      for (int r = 0; r < 32; r++) regs[r] <= 32'b0;
    end else begin
      // Write-back, and HI/LO.
      if (rf_we) regs[rf_waddr] <= rf_wdata;
      if (hilo_we) begin
        hi <= hilo_hi;
        lo <= hilo_lo;
      end
      if (unit_left != 5'd0) unit_left <= unit_left - 5'd1;
      // Memory to write-back.
      wb_valid <= mem_valid;
      wb_insn <= mem_insn;
      wb_dest <= mem_dest;
      wb_value <= is_load(mem_insn) ? loaded : mem_result;
      // Execute to memory; the unit starts.
      mem_valid <= ex_valid;
      mem_insn <= ex_insn;
      mem_dest <= dest(ex_insn);
      mem_result <= special(ex_insn, 6'h11) || special(ex_insn, 6'h13) ? a : result;
      mem_address <= address;
      mem_b <= b;
      mem_lanes <= ex_valid && is_store(ex_insn) ? lanes : 4'b0;
      mem_wdata <= wdata;
      if (ex_valid && is_muldiv(ex_insn)) begin
        unit_left <= fn(ex_insn) >= 6'h1A ? 5'(DIV_CYCLES) : 5'(MULT_CYCLES);
        unit_hi <= fn(ex_insn) >= 6'h1A ? remainder : product[63:32];
        unit_lo <= fn(ex_insn) >= 6'h1A ? quotient : product[31:0];
      end
      // Decode to execute: a bubble while decode waits.
      ex_valid <= id_valid && !stall;
      ex_pc <= id_pc;
      ex_insn <= stall ? 32'b0 : id_insn;
      ex_a <= read(id_rs);
      ex_b <= read(id_rt);
      // Fetch to decode; a taken branch or jump in execute sends the fetch
      // to its target even while decode waits.
      if (!stall) begin
        id_valid <= !flush;
        id_pc <= pc;
        id_insn <= imem_data;
      end
      if (ex_valid && taken) pc <= target;
      else if (!stall) pc <= pc + 32'd4;
    end
  end
endmodule
