// What one MIPS-I instruction of the thrice board does, for formal checks:
// given the instruction word, its pc, the operands it read, the word a
// load read and the state before it, the record it must retire or the
// exception it must raise. Combinational and self-contained (no package),
// so that it reads into yosys beside any core.
//
// The memory's own answers are not decided here: a fetch may fail (IBE)
// and a load or store may fail (DBE) wherever the memory says so; this
// says which instructions touch memory and where. Interrupts are decided
// by the check around it, which knows the request line.
module thrice_mips1_ref (
    input  logic [31:0] pc,
    input  logic [31:0] insn,
    input  logic [31:0] rs_value,
    input  logic [31:0] rt_value,
    input  logic [31:0] load_data,    // the bytes the load read, right-aligned (as a store's)
    input  logic [31:0] status,       // Status before the instruction

    output logic [6:0]  id,           // which instruction (the ID_ numbers below)
    output logic        reads_rs,     // the instruction uses the rs and rt it read
    output logic        reads_rt,
    output logic        exc,          // it raises an exception instead of retiring
    output logic [4:0]  exc_code,
    output logic [1:0]  exc_ce,       // Cause.CE for Coprocessor Unusable
    output logic        sets_badvaddr,
    output logic [31:0] badvaddr,
    output logic        writes_rd,    // a general register is written (also $0: the write is lost)
    output logic [4:0]  rd,
    output logic [31:0] rd_value,
    output logic        reads_cop0,   // MFC0: rd_value is coprocessor 0 register cop0_index
    output logic        writes_hilo,  // MULT, MULTU, DIV, DIVU: hi_value and lo_value
    output logic        writes_hi, writes_lo,
    output logic [31:0] hi_value, lo_value,
    output logic        divides,      // DIV or DIVU
    output logic        mem_access,   // a load or store that may meet a bus error
    output logic        loads,
    output logic [31:0] load_addr,    // the first byte it reads
    output logic [2:0]  load_size,    // how many bytes
    output logic [2:0]  store_size,
    output logic [31:0] store_addr,
    output logic [31:0] store_data,   // right-aligned
    output logic        is_branch,
    output logic [31:0] branch_dest,  // where execution goes after the delay slot
    output logic [31:0] status_out,   // Status after the instruction
    output logic        cop0_we,
    output logic [4:0]  cop0_index
);
  // Which instruction: one number each, the driver's names come from these.
  localparam logic [6:0] ID_SLL = 7'd1, ID_SRL = 7'd2, ID_SRA = 7'd3, ID_SLLV = 7'd4, ID_SRLV = 7'd5, ID_SRAV = 7'd6;
  localparam logic [6:0] ID_JR = 7'd7, ID_JALR = 7'd8, ID_SYSCALL = 7'd9, ID_BREAK = 7'd10;
  localparam logic [6:0] ID_MFHI = 7'd11, ID_MTHI = 7'd12, ID_MFLO = 7'd13, ID_MTLO = 7'd14;
  localparam logic [6:0] ID_MULT = 7'd15, ID_MULTU = 7'd16, ID_DIV = 7'd17, ID_DIVU = 7'd18;
  localparam logic [6:0] ID_ADD = 7'd19, ID_ADDU = 7'd20, ID_SUB = 7'd21, ID_SUBU = 7'd22;
  localparam logic [6:0] ID_AND = 7'd23, ID_OR = 7'd24, ID_XOR = 7'd25, ID_NOR = 7'd26, ID_SLT = 7'd27, ID_SLTU = 7'd28;
  localparam logic [6:0] ID_BLTZ = 7'd29, ID_BGEZ = 7'd30, ID_BLTZAL = 7'd31, ID_BGEZAL = 7'd32;
  localparam logic [6:0] ID_J = 7'd33, ID_JAL = 7'd34, ID_BEQ = 7'd35, ID_BNE = 7'd36, ID_BLEZ = 7'd37, ID_BGTZ = 7'd38;
  localparam logic [6:0] ID_ADDI = 7'd39, ID_ADDIU = 7'd40, ID_SLTI = 7'd41, ID_SLTIU = 7'd42;
  localparam logic [6:0] ID_ANDI = 7'd43, ID_ORI = 7'd44, ID_XORI = 7'd45, ID_LUI = 7'd46;
  localparam logic [6:0] ID_MFC0 = 7'd47, ID_MTC0 = 7'd48, ID_RFE = 7'd49;
  localparam logic [6:0] ID_LB = 7'd50, ID_LH = 7'd51, ID_LWL = 7'd52, ID_LW = 7'd53, ID_LBU = 7'd54, ID_LHU = 7'd55, ID_LWR = 7'd56;
  localparam logic [6:0] ID_SB = 7'd57, ID_SH = 7'd58, ID_SWL = 7'd59, ID_SW = 7'd60, ID_SWR = 7'd61;
  localparam logic [6:0] ID_RESERVED = 7'd62;   // any other encoding: Reserved Instruction
  localparam logic [6:0] ID_COP_UNUSABLE = 7'd63;  // coprocessors 1 to 3, and coprocessor 0 in user mode without CU0
  localparam logic [6:0] ID_MISALIGNED_FETCH = 7'd64;  // a pc not a multiple of four

  // Cause.ExcCode.
  localparam logic [4:0] EXC_ADEL = 5'd4, EXC_ADES = 5'd5, EXC_SYS = 5'd8, EXC_BP = 5'd9;
  localparam logic [4:0] EXC_RI = 5'd10, EXC_CPU = 5'd11, EXC_OV = 5'd12;
  localparam logic [4:0] COP0_STATUS = 5'd12, COP0_CAUSE = 5'd13;
  localparam int STATUS_KUC = 1, STATUS_CU0 = 28;

  logic [5:0]  opcode, funct;
  logic [4:0]  rs_field, rt_field, rd_field, shamt;
  logic [31:0] imm_sext, imm_zext, address, link, offset_target;
  logic [1:0]  offset;
  logic [31:0] sum, difference;
  logic [63:0] signed_product, unsigned_product;
  assign opcode = insn[31:26];
  assign rs_field = insn[25:21];
  assign rt_field = insn[20:16];
  assign rd_field = insn[15:11];
  assign shamt = insn[10:6];
  assign funct = insn[5:0];
  assign imm_sext = {{16{insn[15]}}, insn[15:0]};
  assign imm_zext = {16'b0, insn[15:0]};
  assign address = rs_value + imm_sext;
  assign offset = address[1:0];
  // A linking jump or branch returns past its delay slot.
  assign link = pc + 32'd8;
  assign offset_target = pc + 32'd4 + {imm_sext[29:0], 2'b00};
  assign sum = rs_value + rt_value;
  assign difference = rs_value - rt_value;
  assign signed_product = $signed({{32{rs_value[31]}}, rs_value}) * $signed({{32{rt_value[31]}}, rt_value});
  assign unsigned_product = {32'b0, rs_value} * {32'b0, rt_value};

  // LWL merges the bytes from the address to the end of its word into the
  // high end of rt, LWR those from the word's start to the address into
  // its low end; SWL and SWR store the same parts of rt.
  logic [31:0] lwl_value, lwr_value, swl_data, swr_data;
  always_comb begin
    case (offset)
      2'd0: begin lwl_value = load_data; lwr_value = {rt_value[31:8], load_data[7:0]};
                  swl_data = rt_value; swr_data = {24'b0, rt_value[7:0]}; end
      2'd1: begin lwl_value = {load_data[23:0], rt_value[7:0]}; lwr_value = {rt_value[31:16], load_data[15:0]};
                  swl_data = {8'b0, rt_value[31:8]}; swr_data = {16'b0, rt_value[15:0]}; end
      2'd2: begin lwl_value = {load_data[15:0], rt_value[15:0]}; lwr_value = {rt_value[31:24], load_data[23:0]};
                  swl_data = {16'b0, rt_value[31:16]}; swr_data = {8'b0, rt_value[23:0]}; end
      default: begin lwl_value = {load_data[7:0], rt_value[23:0]}; lwr_value = load_data;
                  swl_data = {24'b0, rt_value[31:24]}; swr_data = rt_value; end
    endcase
  end

  // Division on the operands' magnitudes, by the `/` and `%` operators:
  // the quotient negated when the signs differ, the remainder taking the
  // dividend's sign (so dividend = quotient * divisor + remainder with
  // |remainder| < |divisor|; 0x80000000 / -1 gives LO 0x80000000, HI 0). By
  // zero what an R3000 leaves: LO all ones for DIVU and for a DIV
  // dividend >= 0, else 1; HI the dividend. The magnitudes are written as
  // a core may write them, so that the solver meets one circuit where a
  // core's divider is replaced by what it computes (thrice-formal
  // --unit-abstract).
  logic        div_signed;
  logic [31:0] abs_dividend, abs_divisor, magnitude_quotient, magnitude_remainder, div_hi, div_lo;
  assign div_signed = funct == 6'h1A;
  assign abs_dividend = div_signed && rs_value[31] ? -rs_value : rs_value;
  assign abs_divisor = div_signed && rt_value[31] ? -rt_value : rt_value;
  assign magnitude_quotient = abs_dividend / abs_divisor;
  assign magnitude_remainder = abs_dividend % abs_divisor;
  always_comb begin
    if (rt_value == 32'b0) begin
      div_hi = rs_value;
      div_lo = !div_signed || !rs_value[31] ? 32'hFFFF_FFFF : 32'd1;
    end else begin
      div_hi = div_signed && rs_value[31] ? -magnitude_remainder : magnitude_remainder;
      div_lo = div_signed && (rs_value[31] ^ rt_value[31]) ? -magnitude_quotient : magnitude_quotient;
    end
  end

  // Coprocessor 0 is usable in kernel mode, or in user mode with CU0 set.
  logic cop0_usable;
  assign cop0_usable = !status[STATUS_KUC] || status[STATUS_CU0];

  always_comb begin
    id = ID_RESERVED;
    exc = 1'b0;
    exc_code = EXC_RI;
    exc_ce = 2'd0;
    sets_badvaddr = 1'b0;
    badvaddr = 32'b0;
    writes_rd = 1'b0;
    rd = 5'd0;
    rd_value = 32'b0;
    reads_cop0 = 1'b0;
    writes_hilo = 1'b0;
    writes_hi = 1'b0;
    writes_lo = 1'b0;
    hi_value = 32'b0;
    lo_value = 32'b0;
    divides = 1'b0;
    mem_access = 1'b0;
    loads = 1'b0;
    load_addr = address;
    load_size = 3'd0;
    store_size = 3'd0;
    store_addr = 32'b0;
    store_data = 32'b0;
    is_branch = 1'b0;
    branch_dest = pc + 32'd8;
    status_out = status;
    cop0_we = 1'b0;
    cop0_index = rd_field;
    reads_rs = 1'b0;
    reads_rt = 1'b0;

    case (opcode)
      6'h00: begin
        writes_rd = 1'b1;
        rd = rd_field;
        case (funct)
          6'h00: begin id = ID_SLL; rd_value = rt_value << shamt; end
          6'h02: begin id = ID_SRL; rd_value = rt_value >> shamt; end
          6'h03: begin id = ID_SRA; rd_value = $signed(rt_value) >>> shamt; end
          6'h04: begin id = ID_SLLV; rd_value = rt_value << rs_value[4:0]; end
          6'h06: begin id = ID_SRLV; rd_value = rt_value >> rs_value[4:0]; end
          6'h07: begin id = ID_SRAV; rd_value = $signed(rt_value) >>> rs_value[4:0]; end
          6'h08: begin id = ID_JR; writes_rd = 1'b0; is_branch = 1'b1; branch_dest = rs_value; end
          6'h09: begin id = ID_JALR; rd_value = link; is_branch = 1'b1; branch_dest = rs_value; end
          6'h0C: begin id = ID_SYSCALL; writes_rd = 1'b0; exc = 1'b1; exc_code = EXC_SYS; end
          6'h0D: begin id = ID_BREAK; writes_rd = 1'b0; exc = 1'b1; exc_code = EXC_BP; end
          6'h10: begin id = ID_MFHI; rd_value = 32'b0; end  // the check compares with HI before
          6'h11: begin id = ID_MTHI; writes_rd = 1'b0; writes_hi = 1'b1; hi_value = rs_value; end
          6'h12: begin id = ID_MFLO; rd_value = 32'b0; end
          6'h13: begin id = ID_MTLO; writes_rd = 1'b0; writes_lo = 1'b1; lo_value = rs_value; end
          6'h18: begin id = ID_MULT; writes_rd = 1'b0; writes_hilo = 1'b1; {hi_value, lo_value} = signed_product; end
          6'h19: begin id = ID_MULTU; writes_rd = 1'b0; writes_hilo = 1'b1; {hi_value, lo_value} = unsigned_product; end
          6'h1A: begin id = ID_DIV; writes_rd = 1'b0; writes_hilo = 1'b1; divides = 1'b1; {hi_value, lo_value} = {div_hi, div_lo}; end
          6'h1B: begin id = ID_DIVU; writes_rd = 1'b0; writes_hilo = 1'b1; divides = 1'b1; {hi_value, lo_value} = {div_hi, div_lo}; end
          6'h20: begin
            id = ID_ADD; rd_value = sum;
            // Overflow traps and leaves the destination unchanged.
            if (rs_value[31] == rt_value[31] && sum[31] != rs_value[31]) begin exc = 1'b1; exc_code = EXC_OV; writes_rd = 1'b0; end
          end
          6'h21: begin id = ID_ADDU; rd_value = sum; end
          6'h22: begin
            id = ID_SUB; rd_value = difference;
            if (rs_value[31] != rt_value[31] && difference[31] != rs_value[31]) begin exc = 1'b1; exc_code = EXC_OV; writes_rd = 1'b0; end
          end
          6'h23: begin id = ID_SUBU; rd_value = difference; end
          6'h24: begin id = ID_AND; rd_value = rs_value & rt_value; end
          6'h25: begin id = ID_OR; rd_value = rs_value | rt_value; end
          6'h26: begin id = ID_XOR; rd_value = rs_value ^ rt_value; end
          6'h27: begin id = ID_NOR; rd_value = ~(rs_value | rt_value); end
          6'h2A: begin id = ID_SLT; rd_value = {31'b0, $signed(rs_value) < $signed(rt_value)}; end
          6'h2B: begin id = ID_SLTU; rd_value = {31'b0, rs_value < rt_value}; end
          default: begin id = ID_RESERVED; writes_rd = 1'b0; exc = 1'b1; exc_code = EXC_RI; end
        endcase
      end
      6'h01: begin
        is_branch = 1'b1;
        // rt bit 0 picks >= 0; bit 4 links, taken or not.
        if (rs_value[31] != rt_field[0]) branch_dest = offset_target;
        case (rt_field)
          5'h00: id = ID_BLTZ;
          5'h01: id = ID_BGEZ;
          5'h10: begin id = ID_BLTZAL; writes_rd = 1'b1; rd = 5'd31; rd_value = link; end
          5'h11: begin id = ID_BGEZAL; writes_rd = 1'b1; rd = 5'd31; rd_value = link; end
          default: begin id = ID_RESERVED; is_branch = 1'b0; exc = 1'b1; exc_code = EXC_RI; end
        endcase
      end
      6'h02: begin id = ID_J; is_branch = 1'b1; branch_dest = {pc[31:28], insn[25:0], 2'b00}; end
      6'h03: begin
        id = ID_JAL; is_branch = 1'b1; branch_dest = {pc[31:28], insn[25:0], 2'b00};
        writes_rd = 1'b1; rd = 5'd31; rd_value = link;
      end
      6'h04: begin id = ID_BEQ; is_branch = 1'b1; if (rs_value == rt_value) branch_dest = offset_target; end
      6'h05: begin id = ID_BNE; is_branch = 1'b1; if (rs_value != rt_value) branch_dest = offset_target; end
      6'h06: begin id = ID_BLEZ; is_branch = 1'b1; if ($signed(rs_value) <= 0) branch_dest = offset_target; end
      6'h07: begin id = ID_BGTZ; is_branch = 1'b1; if ($signed(rs_value) > 0) branch_dest = offset_target; end
      6'h08: begin
        id = ID_ADDI; rd = rt_field; rd_value = address;
        if (rs_value[31] == imm_sext[31] && address[31] != rs_value[31]) begin exc = 1'b1; exc_code = EXC_OV; end
        else writes_rd = 1'b1;
      end
      6'h09: begin id = ID_ADDIU; writes_rd = 1'b1; rd = rt_field; rd_value = address; end
      6'h0A: begin id = ID_SLTI; writes_rd = 1'b1; rd = rt_field; rd_value = {31'b0, $signed(rs_value) < $signed(imm_sext)}; end
      6'h0B: begin id = ID_SLTIU; writes_rd = 1'b1; rd = rt_field; rd_value = {31'b0, rs_value < imm_sext}; end
      6'h0C: begin id = ID_ANDI; writes_rd = 1'b1; rd = rt_field; rd_value = rs_value & imm_zext; end
      6'h0D: begin id = ID_ORI; writes_rd = 1'b1; rd = rt_field; rd_value = rs_value | imm_zext; end
      6'h0E: begin id = ID_XORI; writes_rd = 1'b1; rd = rt_field; rd_value = rs_value ^ imm_zext; end
      6'h0F: begin id = ID_LUI; writes_rd = 1'b1; rd = rt_field; rd_value = {insn[15:0], 16'b0}; end
      6'h10: begin
        if (!cop0_usable) begin
          // Usability is checked before the operation is decoded.
          id = ID_COP_UNUSABLE; exc = 1'b1; exc_code = EXC_CPU; exc_ce = 2'd0;
        end else if (rs_field == 5'h00) begin
          id = ID_MFC0; writes_rd = 1'b1; rd = rt_field; reads_cop0 = 1'b1;
        end else if (rs_field == 5'h04) begin
          id = ID_MTC0; cop0_we = 1'b1;
          if (rd_field == COP0_STATUS) status_out = rt_value;
        end else if (rs_field == 5'h10 && funct == 6'h10) begin
          // RFE pops the KU/IE stack; the old pair stays.
          id = ID_RFE; cop0_we = 1'b1; cop0_index = COP0_STATUS;
          status_out = {status[31:4], status[5:2]};
        end else begin
          id = ID_RESERVED; exc = 1'b1; exc_code = EXC_RI;
        end
      end
      6'h11, 6'h12, 6'h13, 6'h31, 6'h32, 6'h33, 6'h39, 6'h3A, 6'h3B: begin
        id = ID_COP_UNUSABLE; exc = 1'b1; exc_code = EXC_CPU; exc_ce = opcode[1:0];
      end
      6'h30, 6'h38: begin
        // LWC0 and SWC0: Coprocessor Unusable in user mode without CU0, else reserved.
        exc = 1'b1;
        if (!cop0_usable) begin id = ID_COP_UNUSABLE; exc_code = EXC_CPU; end
        else begin id = ID_RESERVED; exc_code = EXC_RI; end
      end
      6'h20, 6'h24: begin
        id = opcode == 6'h20 ? ID_LB : ID_LBU; mem_access = 1'b1; loads = 1'b1; load_size = 3'd1;
        writes_rd = 1'b1; rd = rt_field;
        rd_value = opcode == 6'h20 ? {{24{load_data[7]}}, load_data[7:0]} : {24'b0, load_data[7:0]};
      end
      6'h21, 6'h25: begin
        id = opcode == 6'h21 ? ID_LH : ID_LHU;
        if (offset[0]) begin exc = 1'b1; exc_code = EXC_ADEL; sets_badvaddr = 1'b1; badvaddr = address; end
        else begin
          mem_access = 1'b1; loads = 1'b1; load_size = 3'd2; writes_rd = 1'b1; rd = rt_field;
          rd_value = opcode == 6'h21 ? {{16{load_data[15]}}, load_data[15:0]} : {16'b0, load_data[15:0]};
        end
      end
      6'h23: begin
        id = ID_LW;
        if (offset != 2'd0) begin exc = 1'b1; exc_code = EXC_ADEL; sets_badvaddr = 1'b1; badvaddr = address; end
        else begin mem_access = 1'b1; loads = 1'b1; load_size = 3'd4; writes_rd = 1'b1; rd = rt_field; rd_value = load_data; end
      end
      6'h22: begin
        id = ID_LWL; mem_access = 1'b1; loads = 1'b1; load_size = 3'd4 - {1'b0, offset};
        writes_rd = 1'b1; rd = rt_field; rd_value = lwl_value;
      end
      6'h26: begin
        id = ID_LWR; mem_access = 1'b1; loads = 1'b1; load_size = {1'b0, offset} + 3'd1; load_addr = {address[31:2], 2'b00};
        writes_rd = 1'b1; rd = rt_field; rd_value = lwr_value;
      end
      6'h28: begin id = ID_SB; mem_access = 1'b1; store_size = 3'd1; store_addr = address; store_data = {24'b0, rt_value[7:0]}; end
      6'h29: begin
        id = ID_SH;
        if (offset[0]) begin exc = 1'b1; exc_code = EXC_ADES; sets_badvaddr = 1'b1; badvaddr = address; end
        else begin mem_access = 1'b1; store_size = 3'd2; store_addr = address; store_data = {16'b0, rt_value[15:0]}; end
      end
      6'h2B: begin
        id = ID_SW;
        if (offset != 2'd0) begin exc = 1'b1; exc_code = EXC_ADES; sets_badvaddr = 1'b1; badvaddr = address; end
        else begin mem_access = 1'b1; store_size = 3'd4; store_addr = address; store_data = rt_value; end
      end
      // SWL stores from the address to the end of its word, SWR from the
      // word's start to the address.
      6'h2A: begin id = ID_SWL; mem_access = 1'b1; store_size = 3'd4 - {1'b0, offset}; store_addr = address; store_data = swl_data; end
      6'h2E: begin
        id = ID_SWR; mem_access = 1'b1; store_size = {1'b0, offset} + 3'd1; store_addr = {address[31:2], 2'b00};
        store_data = swr_data;
      end
      default: begin id = ID_RESERVED; exc = 1'b1; exc_code = EXC_RI; end
    endcase
    case (opcode)
      6'h00: begin
        reads_rs = funct == 6'h04 || funct == 6'h06 || funct == 6'h07 || funct == 6'h08 || funct == 6'h09 ||
                   funct == 6'h11 || funct == 6'h13 || funct[5:3] == 3'b011 || funct[5:3] == 3'b100 || funct == 6'h2A || funct == 6'h2B;
        reads_rt = funct[5:3] == 3'b000 || funct[5:3] == 3'b011 || funct[5:3] == 3'b100 || funct == 6'h2A || funct == 6'h2B;
      end
      6'h01, 6'h06, 6'h07, 6'h08, 6'h09, 6'h0A, 6'h0B, 6'h0C, 6'h0D, 6'h0E: reads_rs = 1'b1;
      6'h04, 6'h05, 6'h28, 6'h29, 6'h2A, 6'h2B, 6'h2E, 6'h22, 6'h26: begin reads_rs = 1'b1; reads_rt = 1'b1; end
      6'h20, 6'h21, 6'h23, 6'h24, 6'h25: reads_rs = 1'b1;
      6'h10: reads_rt = rs_field == 5'h04;
      default: ;
    endcase
    if (exc) begin reads_rs = 1'b0; reads_rt = 1'b0; end
    if (pc[1:0] != 2'b00) begin
      // A misaligned fetch faults before the word means anything.
      id = ID_MISALIGNED_FETCH; exc = 1'b1; exc_code = EXC_ADEL; sets_badvaddr = 1'b1; badvaddr = pc;
    end
    if (exc) begin
      writes_rd = 1'b0; writes_hi = 1'b0; writes_lo = 1'b0; writes_hilo = 1'b0; divides = 1'b0;
      mem_access = 1'b0; loads = 1'b0; load_size = 3'd0; store_size = 3'd0; is_branch = 1'b0; cop0_we = 1'b0; reads_cop0 = 1'b0;
      status_out = status;
    end
  end
endmodule
