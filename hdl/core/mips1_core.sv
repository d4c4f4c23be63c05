// A small MIPS-I core for the thrice board: big-endian, kernel mode, integer
// unit and coprocessor 0 (MFC0, MTC0, RFE), one instruction per clock, no
// pipeline. Every branch and jump has one delay slot. Loads interlock (a
// loaded value is usable by the next instruction) unless LOAD_DELAY is set:
// then, as on an R3000, the instruction right after a load or MFC0 that
// reads its destination sees the old value, except that an LWL or LWR
// right after a load into its rt merges with the loaded value (so an
// LWL/LWR pair works); an exception entry ends the delay.
//
// Each clock either takes an interrupt, takes an exception, or retires one
// instruction. The retirement and exception ports describe what the coming
// clock edge commits (valid in the same cycle), so a testbench samples them
// at that edge and compares them with the board.
//
// The memory is outside: one combinational fetch port and one data port
// whose byte lanes are big-endian (lane 0 is the byte at the word's address,
// bits 31:24). The memory says which accesses fail; the core turns that into
// IBE or DBE.
//
// `plant` plants one fault, for showing that lock-stepping finds it (see
// mips1_core_pkg); it is an input so that one simulation build serves every
// variant.
//
// MULT and MULTU take two clocks (the product is registered; with
// SERIAL_MULTIPLY, for FPGAs without multipliers, 34: a bit a clock), DIV
// and DIVU with a non-zero divisor 34 (one quotient bit a clock); the
// instruction retires when its HI and LO are ready, so MFHI and MFLO
// always see them.
// `stall` holds the whole core for a clock (an interrupt request is still
// latched), and the memory then ignores dmem_write: an FPGA top stalls
// while its memory reads. With SYNC_REGFILE
// the register file reads on the clock edge, as a block RAM does: the
// instruction word must then be stable for a stalled clock before the core
// runs it, and reset must last 32 clocks, which clear the registers.
//
// With MIPS32_EXC the core's exceptions are MIPS32-style instead of the
// R3000's: an exception sets Status.EXL (bit 1), which masks the interrupt,
// instead of pushing the KU/IE stack, and enters at EXC_VECTOR; ERET
// returns to EPC and clears EXL, with no delay slot; RFE is a reserved
// instruction; MTC0 writes EPC.
module mips1_core #(
    parameter bit SYNC_REGFILE = 1'b0,
    parameter bit SERIAL_MULTIPLY = 1'b0,
    parameter bit LOAD_DELAY = 1'b0,
    parameter bit MIPS32_EXC = 1'b0,
    parameter logic [31:0] EXC_VECTOR = 32'h0000_003C
) (
    input  logic        clk,
    input  logic        rst,
    input  logic        stall,
    input  logic [31:0] reset_status,
    input  logic        irq,           // a request on the interrupt line; latched until taken
    input  mips1_core_pkg::fault_e plant,

    output logic [31:0] imem_addr,
    input  logic [31:0] imem_data,
    input  logic        imem_error,

    output logic [31:0] dmem_addr,     // word address of the data access
    output logic [3:0]  dmem_lanes,    // the bytes read or written
    output logic        dmem_write,    // a store commits this cycle
    output logic        dmem_byte,     // the access is SB (only SB may reach a port)
    output logic [31:0] dmem_wdata,
    input  logic [31:0] dmem_rdata,
    input  logic        dmem_error,    // the access as presented would fail

    // Retirement port.
    output logic        retire_valid,
    output logic [31:0] retire_pc,
    output logic [31:0] retire_insn,
    output logic [4:0]  retire_rd,     // general register written, 0 for none
    output logic [31:0] retire_rd_value,
    output logic [31:0] retire_hi,     // HI and LO after the instruction
    output logic [31:0] retire_lo,
    output logic [2:0]  retire_store_size,
    output logic [31:0] retire_store_addr,
    output logic [31:0] retire_store_data,  // right-aligned
    output logic        retire_rd_we,  // the register file is written (never for $0)
    output logic [31:0] retire_status, // Status after the instruction
    output logic        retire_cop0_we,     // MTC0, or RFE (which writes Status)
    output logic [4:0]  retire_cop0_index,
    output logic [31:0] retire_cop0_value,  // the register's value after the write
    output logic [31:0] retire_next_pc,     // a branch's destination after its slot, else the next pc
    output logic [31:0] retire_rs_value,    // the rs and rt registers as the instruction read them
    output logic [31:0] retire_rt_value,
    output logic [2:0]  retire_load_size,   // bytes a load read, 0 for none
    output logic [31:0] retire_load_addr,   // the first byte read
    output logic [31:0] retire_load_data,   // right-aligned

    // Exception port.
    output logic        exc_valid,
    output logic [31:0] exc_pc,        // the victim
    output logic [4:0]  exc_code,
    output logic [31:0] exc_epc,
    output logic [31:0] exc_cause,
    output logic [31:0] exc_badvaddr,
    output logic [31:0] exc_status,    // Status after the entry
    output logic        exc_rd_we,     // the register file is written all the same (never, but for a fault)
    output logic        exc_store_we   // memory is written all the same (never)
);

  localparam logic [31:0] EXCEPTION_VECTOR = EXC_VECTOR;
  localparam int STATUS_EXL = 1;  // MIPS32_EXC: at exception level
  localparam logic [31:0] PRID = 32'h0000_0200;

  // Architectural state (the register file is below).
  logic [31:0] pc, npc, hi, lo;
  logic        in_delay_slot;
  logic [31:0] status, epc, badvaddr;
  logic        cause_bd;
  logic [1:0]  cause_ce, cause_sw;
  logic [4:0]  cause_exc;
  logic        irq_pending;

  // Instruction fields.
  logic [31:0] insn;
  logic [5:0]  opcode, funct;
  logic [4:0]  rs, rt, rd, shamt;
  logic [31:0] rs_value, rt_value, imm_sext, imm_zext, branch_target;
  logic [31:0] rs_file, rt_file;  // as the register file reads them
  assign insn = imem_data;
  assign opcode = insn[31:26];
  assign rs = insn[25:21];
  assign rt = insn[20:16];
  assign rd = insn[15:11];
  assign shamt = insn[10:6];
  assign funct = insn[5:0];
  assign imm_sext = {{16{insn[15]}}, insn[15:0]};
  assign imm_zext = {16'b0, insn[15:0]};
  assign branch_target = pc + 32'd4 + {imm_sext[29:0], 2'b00};
  assign imem_addr = pc;

  // A request stays pending until it is taken; one raised in this cycle
  // counts at once.
  logic        pending_now;
  assign pending_now = irq_pending | irq;

  // Cause from its fields: BD, CE, IP2 the interrupt line, IP1-IP0 the
  // software bits, ExcCode; every other bit reads 0.
  function automatic logic [31:0] cause_value(logic bd, logic [1:0] ce, logic [1:0] sw, logic [4:0] code,
                                              logic ip2);
    cause_value = ({31'b0, bd} << mips1_core_pkg::CAUSE_BD) | ({30'b0, ce} << mips1_core_pkg::CAUSE_CE_LSB) |
                  ({31'b0, ip2} << mips1_core_pkg::CAUSE_IP2) | ({30'b0, sw} << mips1_core_pkg::CAUSE_IP_LSB) |
                  ({27'b0, code} << mips1_core_pkg::CAUSE_EXC_LSB);
  endfunction

  // Status with the KU/IE stack pushed by an exception's entry: each level
  // moves up one, and the current one becomes kernel mode, interrupts off.
  function automatic logic [31:0] stack_pushed(logic [31:0] s);
    stack_pushed = s;
    stack_pushed[mips1_core_pkg::STATUS_KUO] = s[mips1_core_pkg::STATUS_KUP];
    stack_pushed[mips1_core_pkg::STATUS_IEO] = s[mips1_core_pkg::STATUS_IEP];
    stack_pushed[mips1_core_pkg::STATUS_KUP] = s[mips1_core_pkg::STATUS_KUC];
    stack_pushed[mips1_core_pkg::STATUS_IEP] = s[mips1_core_pkg::STATUS_IEC];
    stack_pushed[mips1_core_pkg::STATUS_KUC] = 1'b0;
    stack_pushed[mips1_core_pkg::STATUS_IEC] = 1'b0;
  endfunction

  // Status with the stack popped by RFE: each level moves down one, and the
  // old level keeps its value.
  function automatic logic [31:0] stack_popped(logic [31:0] s);
    stack_popped = s;
    stack_popped[mips1_core_pkg::STATUS_KUC] = s[mips1_core_pkg::STATUS_KUP];
    stack_popped[mips1_core_pkg::STATUS_IEC] = s[mips1_core_pkg::STATUS_IEP];
    stack_popped[mips1_core_pkg::STATUS_KUP] = s[mips1_core_pkg::STATUS_KUO];
    stack_popped[mips1_core_pkg::STATUS_IEP] = s[mips1_core_pkg::STATUS_IEO];
  endfunction

  function automatic logic [31:0] cop0_read(logic [4:0] index);
    case (index)
      mips1_core_pkg::COP0_BADVADDR: cop0_read = badvaddr;
      mips1_core_pkg::COP0_STATUS: cop0_read = status;
      mips1_core_pkg::COP0_CAUSE: cop0_read = cause_value(cause_bd, cause_ce, cause_sw, cause_exc, pending_now);
      mips1_core_pkg::COP0_EPC: cop0_read = epc;
      mips1_core_pkg::COP0_PRID: cop0_read = PRID;
      default: cop0_read = 32'b0;
    endcase
  endfunction

  // What this cycle does, decided combinationally.
  logic        take_exception;
  mips1_core_pkg::exc_code_e code;
  logic [31:0] fault_vaddr;
  logic        set_badvaddr;
  logic [1:0]  ce;
  logic        writes_gpr;
  logic [4:0]  dest;
  logic [31:0] dest_value;
  logic [31:0] next_hi, next_lo;
  logic        is_branch, taken;
  logic [31:0] target;
  logic [31:0] address;
  logic [1:0]  offset;
  logic [2:0]  store_size;
  logic [31:0] store_addr, store_data;
  logic        write_cop0, rfe, eret;
  logic [63:0] product;

  // The multi-cycle units: the registered product, and a divider that
  // makes one quotient bit a clock from the operands' magnitudes (with
  // SERIAL_MULTIPLY its registers also add a product up a bit a clock). A
  // multiply or divide waits (`wait_unit`, nothing retires) until its
  // result is ready (`unit_done`), then retires with it.
  logic        wait_unit, start_mult, start_div, div_signed, start_serial_mult, mult_signed;
  logic        unit_busy, unit_done, unit_multiplying;
  logic [4:0]  div_bit;
  logic [63:0] product_q;
  logic [31:0] div_quotient, div_remainder, div_divisor;
  logic        div_negate_quotient, div_negate_remainder;
  logic [32:0] div_shifted, div_trial;
  assign div_shifted = {div_remainder, div_quotient[31]};
  assign div_trial = div_shifted - {1'b0, div_divisor};
  // A serial multiply: HI + the multiplicand where LO's low bit is 1, then
  // HI:LO shifted right with the sum's carry in.
  logic [32:0] mul_sum;
  assign mul_sum = {1'b0, div_remainder} + (div_quotient[0] ? {1'b0, div_divisor} : 33'b0);

  // Under FAULT_PORT_BYTE_TWICE the cycle after an SB to the message port
  // repeats that store on the bus and does nothing else.
  logic        replay;
  logic [3:0]  replay_lanes;
  logic [31:0] replay_wdata;

  assign address = rs_value + imm_sext;
  assign offset = address[1:0];
  // 8 * offset and 8 * (3 - offset): the bits before and after the addressed
  // byte within its word.
  logic [31:0] bits_before, bits_after;
  assign bits_before = {27'b0, offset, 3'b0};
  assign bits_after = {27'b0, ~offset, 3'b0};

  // The loaded byte, halfword and word, selected from big-endian lanes.
  logic [7:0]  load_byte;
  logic [15:0] load_half;
  assign load_byte = dmem_rdata[31 - 8 * offset -: 8];
  assign load_half = offset[1] ? dmem_rdata[15:0] : dmem_rdata[31:16];

  always_comb begin
    take_exception = 1'b0;
    code = mips1_core_pkg::EXC_INT;
    fault_vaddr = 32'b0;
    set_badvaddr = 1'b0;
    ce = 2'b0;
    writes_gpr = 1'b0;
    dest = 5'd0;
    dest_value = 32'b0;
    next_hi = hi;
    next_lo = lo;
    is_branch = 1'b0;
    taken = 1'b0;
    target = 32'b0;
    dmem_addr = {address[31:2], 2'b00};
    dmem_lanes = 4'b0;
    dmem_write = 1'b0;
    dmem_byte = 1'b0;
    dmem_wdata = 32'b0;
    store_size = 3'd0;
    store_addr = 32'b0;
    store_data = 32'b0;
    write_cop0 = 1'b0;
    rfe = 1'b0;
    eret = 1'b0;
    product = 64'b0;
    wait_unit = 1'b0;
    start_mult = 1'b0;
    start_div = 1'b0;
    div_signed = 1'b0;
    start_serial_mult = 1'b0;
    mult_signed = 1'b0;

    if (pending_now && status[mips1_core_pkg::STATUS_IEC] && !(MIPS32_EXC && status[STATUS_EXL])) begin
      // The interrupt line is taken at any boundary where IEc is 1.
      take_exception = 1'b1;
      code = mips1_core_pkg::EXC_INT;
    end else if (pc[1:0] != 2'b00) begin
      take_exception = 1'b1;
      code = mips1_core_pkg::EXC_ADEL;
      fault_vaddr = pc;
      set_badvaddr = 1'b1;
    end else if (imem_error) begin
      take_exception = 1'b1;
      code = mips1_core_pkg::EXC_IBE;
    end else if (!MIPS32_EXC && status[mips1_core_pkg::STATUS_KUC] && !status[mips1_core_pkg::STATUS_CU0] &&
                 (opcode == mips1_core_pkg::OP_COP0 || opcode == mips1_core_pkg::OP_LWC0 ||
                  opcode == mips1_core_pkg::OP_SWC0)) begin
      // In user mode with CU0 clear every coprocessor 0 encoding, reserved
      // ones and LWC0/SWC0 included, is Coprocessor Unusable with CE = 0:
      // usability is checked before the operation is decoded.
      take_exception = 1'b1;
      code = mips1_core_pkg::EXC_CPU;
    end else begin
      case (opcode)
        mips1_core_pkg::OP_SPECIAL: begin
          case (funct)
            mips1_core_pkg::F_SLL: begin writes_gpr = 1; dest = rd; dest_value = rt_value << shamt; end
            mips1_core_pkg::F_SRL: begin writes_gpr = 1; dest = rd; dest_value = rt_value >> shamt; end
            mips1_core_pkg::F_SRA: begin
              writes_gpr = 1; dest = rd;
              // Two statements: in one conditional expression the logical
              // shift's operand would make the arithmetic one unsigned too.
              dest_value = $signed(rt_value) >>> shamt;
              if (plant == mips1_core_pkg::FAULT_SRA_AS_SRL) dest_value = rt_value >> shamt;
            end
            mips1_core_pkg::F_SLLV: begin writes_gpr = 1; dest = rd; dest_value = rt_value << rs_value[4:0]; end
            mips1_core_pkg::F_SRLV: begin
              writes_gpr = 1; dest = rd;
              dest_value = plant == mips1_core_pkg::FAULT_SRLV_UNMASKED ? rt_value >> rs_value : rt_value >> rs_value[4:0];
            end
            mips1_core_pkg::F_SRAV: begin writes_gpr = 1; dest = rd; dest_value = $signed(rt_value) >>> rs_value[4:0]; end
            mips1_core_pkg::F_JR: begin is_branch = 1; taken = 1; target = rs_value; end
            mips1_core_pkg::F_JALR: begin
              is_branch = 1; taken = 1; target = rs_value;
              writes_gpr = 1; dest = plant == mips1_core_pkg::FAULT_JALR_LINKS_RA ? 5'd31 : rd; dest_value = mips1_core_pkg::link_address(pc, plant);
            end
            mips1_core_pkg::F_SYSCALL: begin take_exception = 1; code = mips1_core_pkg::EXC_SYS; end
            mips1_core_pkg::F_BREAK: begin take_exception = 1; code = mips1_core_pkg::EXC_BP; end
            mips1_core_pkg::F_MFHI: begin writes_gpr = 1; dest = rd; dest_value = hi; end
            mips1_core_pkg::F_MTHI: next_hi = rs_value;
            mips1_core_pkg::F_MFLO: begin writes_gpr = 1; dest = rd; dest_value = lo; end
            mips1_core_pkg::F_MTLO: next_lo = rs_value;
            mips1_core_pkg::F_MULT, mips1_core_pkg::F_MULTU: begin
              mult_signed = funct == mips1_core_pkg::F_MULT && plant != mips1_core_pkg::FAULT_MULT_UNSIGNED;
              wait_unit = !unit_done;
              if (SERIAL_MULTIPLY) begin
                // On magnitudes, the product negated when the signs differ.
                start_serial_mult = !unit_done && !unit_busy;
                {next_hi, next_lo} = div_negate_quotient ? -{div_remainder, div_quotient}
                                                         : {div_remainder, div_quotient};
              end else begin
                if (mult_signed)
                  product = $signed({{32{rs_value[31]}}, rs_value}) * $signed({{32{rt_value[31]}}, rt_value});
                else product = {32'b0, rs_value} * {32'b0, rt_value};
                // The first clock registers the product, the second retires.
                start_mult = !unit_done;
                {next_hi, next_lo} = product_q;
              end
            end
            mips1_core_pkg::F_DIV, mips1_core_pkg::F_DIVU: begin
              if (rt_value == 0) begin
                // No trap: what an R3000 leaves.
                next_lo = funct == mips1_core_pkg::F_DIVU || !rs_value[31] ? 32'hFFFF_FFFF : 32'd1;
                next_hi = rs_value;
              end else begin
                // The quotient's sign is the operands' signs differing, the
                // remainder's the dividend's; on magnitudes 0x80000000 / -1
                // gives 0x80000000.
                wait_unit = !unit_done;
                start_div = !unit_done && !unit_busy;
                div_signed = funct == mips1_core_pkg::F_DIV;
                next_lo = div_negate_quotient ? -div_quotient : div_quotient;
                next_hi = div_negate_remainder && plant != mips1_core_pkg::FAULT_DIV_REMAINDER_SIGN
                          ? -div_remainder : div_remainder;
              end
            end
            mips1_core_pkg::F_ADD: begin
              dest = rd; dest_value = rs_value + rt_value;
              if (rs_value[31] == rt_value[31] && dest_value[31] != rs_value[31]) begin
                take_exception = 1; code = mips1_core_pkg::EXC_OV;
              end else begin
                writes_gpr = 1;
              end
            end
            mips1_core_pkg::F_ADDU: begin writes_gpr = 1; dest = rd; dest_value = rs_value + rt_value; end
            mips1_core_pkg::F_SUB: begin
              dest = rd; dest_value = rs_value - rt_value;
              if (rs_value[31] != rt_value[31] && dest_value[31] != rs_value[31] && plant != mips1_core_pkg::FAULT_SUB_NO_OVERFLOW) begin
                take_exception = 1; code = mips1_core_pkg::EXC_OV;
              end else begin
                writes_gpr = 1;
              end
            end
            mips1_core_pkg::F_SUBU: begin writes_gpr = 1; dest = rd; dest_value = rs_value - rt_value; end
            mips1_core_pkg::F_AND: begin writes_gpr = 1; dest = rd; dest_value = rs_value & rt_value; end
            mips1_core_pkg::F_OR: begin writes_gpr = 1; dest = rd; dest_value = rs_value | rt_value; end
            mips1_core_pkg::F_XOR: begin writes_gpr = 1; dest = rd; dest_value = rs_value ^ rt_value; end
            mips1_core_pkg::F_NOR: begin writes_gpr = 1; dest = rd; dest_value = ~(rs_value | rt_value); end
            mips1_core_pkg::F_SLT: begin writes_gpr = 1; dest = rd; dest_value = {31'b0, $signed(rs_value) < $signed(rt_value)}; end
            mips1_core_pkg::F_SLTU: begin
              writes_gpr = 1; dest = rd;
              dest_value = {31'b0, plant == mips1_core_pkg::FAULT_SLTU_SIGNED ? $signed(rs_value) < $signed(rt_value) : rs_value < rt_value};
            end
            default: begin take_exception = 1; code = mips1_core_pkg::EXC_RI; end
          endcase
        end
        mips1_core_pkg::OP_REGIMM: begin
          case (rt)
            mips1_core_pkg::RT_BLTZ, mips1_core_pkg::RT_BGEZ, mips1_core_pkg::RT_BLTZAL, mips1_core_pkg::RT_BGEZAL: begin
              is_branch = 1;
              target = branch_target;
              // rt bit 0 picks >= 0, bit 4 links (always, taken or not).
              taken = rt[0] ? !rs_value[31] : rs_value[31];
              if (rt[4] && (taken || plant != mips1_core_pkg::FAULT_BLTZAL_LINKS_WHEN_TAKEN)) begin
                writes_gpr = 1; dest = 5'd31; dest_value = mips1_core_pkg::link_address(pc, plant);
              end
            end
            default: begin take_exception = 1; code = mips1_core_pkg::EXC_RI; end
          endcase
        end
        mips1_core_pkg::OP_J: begin is_branch = 1; taken = 1; target = {pc[31:28], insn[25:0], 2'b00}; end
        mips1_core_pkg::OP_JAL: begin
          is_branch = 1; taken = 1; target = {pc[31:28], insn[25:0], 2'b00};
          writes_gpr = 1; dest = 5'd31; dest_value = mips1_core_pkg::link_address(pc, plant);
        end
        mips1_core_pkg::OP_BEQ: begin is_branch = 1; target = branch_target; taken = rs_value == rt_value; end
        mips1_core_pkg::OP_BNE: begin is_branch = 1; target = branch_target; taken = rs_value != rt_value; end
        mips1_core_pkg::OP_BLEZ: begin
          is_branch = 1; target = branch_target;
          taken = plant == mips1_core_pkg::FAULT_BLEZ_IGNORES_ZERO ? rs_value[31] : $signed(rs_value) <= 0;
        end
        mips1_core_pkg::OP_BGTZ: begin is_branch = 1; target = branch_target; taken = $signed(rs_value) > 0; end
        mips1_core_pkg::OP_ADDI: begin
          dest = rt; dest_value = rs_value + imm_sext;
          if (rs_value[31] == imm_sext[31] && dest_value[31] != rs_value[31]) begin
            take_exception = 1; code = mips1_core_pkg::EXC_OV;
          end else begin
            writes_gpr = 1;
          end
        end
        mips1_core_pkg::OP_ADDIU: begin writes_gpr = 1; dest = rt; dest_value = rs_value + imm_sext; end
        mips1_core_pkg::OP_SLTI: begin writes_gpr = 1; dest = rt; dest_value = {31'b0, $signed(rs_value) < $signed(imm_sext)}; end
        mips1_core_pkg::OP_SLTIU: begin writes_gpr = 1; dest = rt; dest_value = {31'b0, rs_value < imm_sext}; end
        mips1_core_pkg::OP_ANDI: begin writes_gpr = 1; dest = rt; dest_value = rs_value & imm_zext; end
        mips1_core_pkg::OP_ORI: begin writes_gpr = 1; dest = rt; dest_value = rs_value | imm_zext; end
        mips1_core_pkg::OP_XORI: begin writes_gpr = 1; dest = rt; dest_value = rs_value ^ imm_zext; end
        mips1_core_pkg::OP_LUI: begin writes_gpr = 1; dest = rt; dest_value = {insn[15:0], 16'b0}; end
        mips1_core_pkg::OP_COP0: begin
          if (rs == mips1_core_pkg::COP0_MF) begin
            writes_gpr = 1; dest = rt; dest_value = cop0_read(rd);
          end else if (rs == mips1_core_pkg::COP0_MT) begin
            write_cop0 = 1;
          end else if (!MIPS32_EXC && rs == mips1_core_pkg::COP0_CO && funct == mips1_core_pkg::F_RFE) begin
            rfe = 1;
          end else if (MIPS32_EXC && rs == mips1_core_pkg::COP0_CO && funct == 6'h18) begin
            eret = 1;
          end else begin
            take_exception = 1; code = mips1_core_pkg::EXC_RI;
          end
        end
        mips1_core_pkg::OP_COP1, mips1_core_pkg::OP_COP2, mips1_core_pkg::OP_COP3, mips1_core_pkg::OP_LWC1, mips1_core_pkg::OP_LWC2, mips1_core_pkg::OP_LWC3, mips1_core_pkg::OP_SWC1, mips1_core_pkg::OP_SWC2, mips1_core_pkg::OP_SWC3: begin
          take_exception = 1; code = mips1_core_pkg::EXC_CPU; ce = opcode[1:0];
        end
        mips1_core_pkg::OP_LB, mips1_core_pkg::OP_LBU: begin
          dmem_lanes = 4'b1000 >> offset;
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            writes_gpr = 1; dest = rt;
            dest_value = (opcode == mips1_core_pkg::OP_LB && plant != mips1_core_pkg::FAULT_LB_ZERO_EXTENDS) ? {{24{load_byte[7]}}, load_byte}
                                                                             : {24'b0, load_byte};
          end
        end
        mips1_core_pkg::OP_LH, mips1_core_pkg::OP_LHU: begin
          dmem_lanes = offset[1] ? 4'b0011 : 4'b1100;
          if (offset[0]) begin take_exception = 1; code = mips1_core_pkg::EXC_ADEL; fault_vaddr = address; set_badvaddr = 1; end
          else if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            writes_gpr = 1; dest = rt;
            dest_value = opcode == mips1_core_pkg::OP_LH ? {{16{load_half[15]}}, load_half} : {16'b0, load_half};
          end
        end
        mips1_core_pkg::OP_LW: begin
          dmem_lanes = 4'b1111;
          if (offset != 0) begin take_exception = 1; code = mips1_core_pkg::EXC_ADEL; fault_vaddr = address; set_badvaddr = 1; end
          else if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin writes_gpr = 1; dest = rt; dest_value = dmem_rdata; end
        end
        mips1_core_pkg::OP_LWL: begin
          // The bytes from the address to the end of its word, into the high
          // end of rt.
          dmem_lanes = 4'b1111 >> offset;
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            writes_gpr = 1; dest = rt;
            dest_value = (dmem_rdata << bits_before) | (rt_value & ~(32'hFFFF_FFFF << bits_before));
          end
        end
        mips1_core_pkg::OP_LWR: begin
          // The bytes from the start of the word to the address, into the low
          // end of rt.
          dmem_lanes = 4'b1111 << (2'd3 - offset);
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            writes_gpr = 1; dest = rt;
            dest_value = (dmem_rdata >> bits_after) | (rt_value & ~(32'hFFFF_FFFF >> bits_after));
          end
        end
        mips1_core_pkg::OP_SB: begin
          dmem_lanes = 4'b1000 >> offset;
          dmem_byte = 1;
          dmem_wdata = {4{rt_value[7:0]}};
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin dmem_write = 1; store_size = 1; store_addr = address; store_data = {24'b0, rt_value[7:0]}; end
        end
        mips1_core_pkg::OP_SH: begin
          dmem_lanes = offset[1] ? 4'b0011 : 4'b1100;
          dmem_wdata = {2{rt_value[15:0]}};
          if (offset[0]) begin take_exception = 1; code = mips1_core_pkg::EXC_ADES; fault_vaddr = address; set_badvaddr = 1; end
          else if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin dmem_write = 1; store_size = 2; store_addr = address; store_data = {16'b0, rt_value[15:0]}; end
        end
        mips1_core_pkg::OP_SW: begin
          dmem_lanes = 4'b1111;
          dmem_wdata = rt_value;
          if (offset != 0) begin take_exception = 1; code = mips1_core_pkg::EXC_ADES; fault_vaddr = address; set_badvaddr = 1; end
          else if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin dmem_write = 1; store_size = 4; store_addr = address; store_data = rt_value; end
        end
        mips1_core_pkg::OP_SWL: begin
          // The high bytes of rt, from the address to the end of its word.
          dmem_lanes = 4'b1111 >> offset;
          dmem_wdata = rt_value >> bits_before;
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            dmem_write = 1; store_size = 3'd4 - {1'b0, offset}; store_addr = address;
            store_data = rt_value >> bits_before;
          end
        end
        mips1_core_pkg::OP_SWR: begin
          // The low bytes of rt, from the start of the word to the address.
          dmem_lanes = 4'b1111 << (2'd3 - offset);
          dmem_wdata = rt_value << bits_after;
          if (dmem_error) begin take_exception = 1; code = mips1_core_pkg::EXC_DBE; end
          else begin
            dmem_write = 1; store_size = {1'b0, offset} + 3'd1; store_addr = {address[31:2], 2'b00};
            store_data = rt_value & (32'hFFFF_FFFF >> bits_after);
          end
        end
        default: begin take_exception = 1; code = mips1_core_pkg::EXC_RI; end
      endcase
    end
    if (take_exception || wait_unit) begin
      writes_gpr = 1'b0;
      dmem_write = 1'b0;
      store_size = 3'd0;
      next_hi = hi;
      next_lo = lo;
    end
    if (replay) begin
      dmem_addr = mips1_core_pkg::MSG_PORT_ADDRESS;
      dmem_lanes = replay_lanes;
      dmem_write = 1'b1;
      dmem_byte = 1'b1;
      dmem_wdata = replay_wdata;
    end
  end

  // The register file's write enable, and Status after this cycle: MTC0
  // writes it, RFE pops the KU/IE stack (the old pair stays), an exception
  // pushes it (kernel mode, interrupts off).
  logic        gpr_we;
  logic [31:0] retire_status_next, entry_status;
  assign gpr_we = writes_gpr && dest != 0;
  assign retire_status_next =
      write_cop0 && rd == mips1_core_pkg::COP0_STATUS ? (plant == mips1_core_pkg::FAULT_MTC0_STATUS_LOW_HALF ? {status[31:16], rt_value[15:0]} : rt_value)
    : rfe ? (plant == mips1_core_pkg::FAULT_RFE_POPS_TWICE ? stack_popped(stack_popped(status)) : stack_popped(status))
    : eret ? status & ~(32'b1 << STATUS_EXL)
    : status;
  assign entry_status = MIPS32_EXC ? status | (32'b1 << STATUS_EXL) : stack_pushed(status);

  // The ports.
  assign retire_valid = !rst && !stall && !replay && !take_exception && !wait_unit;
  assign retire_rd_we = gpr_we;
  assign retire_status = retire_status_next;
  assign retire_cop0_we = write_cop0 || rfe || eret;
  assign retire_cop0_index = rfe || eret ? mips1_core_pkg::COP0_STATUS : rd;
  assign retire_cop0_value = rfe || eret || rd == mips1_core_pkg::COP0_STATUS ? retire_status_next
                           : MIPS32_EXC && rd == mips1_core_pkg::COP0_EPC ? rt_value
                           : rd == mips1_core_pkg::COP0_CAUSE ? cause_value(cause_bd, cause_ce, rt_value[mips1_core_pkg::CAUSE_IP_LSB +: 2], cause_exc, pending_now)
                           : cop0_read(rd);
  assign retire_pc = pc;
  assign retire_insn = insn;
  assign retire_rd = writes_gpr ? dest : 5'd0;
  assign retire_rd_value = writes_gpr && dest != 0 ? dest_value : 32'b0;
  assign retire_hi = next_hi;
  assign retire_lo = next_lo;
  assign retire_store_size = store_size;
  assign retire_store_addr = store_addr;
  assign retire_store_data = store_data;
  // Where this instruction sends execution: a branch or jump to its
  // destination after the delay slot, anything else to the instruction
  // after it (in a delay slot, the branch's destination, which npc holds).
  assign retire_next_pc = eret ? epc : is_branch ? (taken ? target : npc + 32'd4) : npc;
  assign retire_rs_value = rs_value;
  assign retire_rt_value = rt_value;

  // What a load read, as the store port shows a store: LWL the bytes from
  // the address to the end of its word, LWR those from the word's start to
  // the address.
  always_comb begin
    retire_load_size = 3'd0;
    retire_load_addr = 32'b0;
    retire_load_data = 32'b0;
    if (writes_gpr) begin
      case (opcode)
        mips1_core_pkg::OP_LB, mips1_core_pkg::OP_LBU: begin
          retire_load_size = 3'd1; retire_load_addr = address; retire_load_data = {24'b0, load_byte};
        end
        mips1_core_pkg::OP_LH, mips1_core_pkg::OP_LHU: begin
          retire_load_size = 3'd2; retire_load_addr = address; retire_load_data = {16'b0, load_half};
        end
        mips1_core_pkg::OP_LW: begin
          retire_load_size = 3'd4; retire_load_addr = address; retire_load_data = dmem_rdata;
        end
        mips1_core_pkg::OP_LWL: begin
          retire_load_size = 3'd4 - {1'b0, offset}; retire_load_addr = address;
          retire_load_data = dmem_rdata & (32'hFFFF_FFFF >> bits_before);
        end
        mips1_core_pkg::OP_LWR: begin
          retire_load_size = {1'b0, offset} + 3'd1; retire_load_addr = {address[31:2], 2'b00};
          retire_load_data = dmem_rdata >> bits_after;
        end
        default: ;
      endcase
    end
  end

  // Exception entry: EPC names the branch when the victim sits in its delay
  // slot, and Cause.BD says so.
  logic [31:0] entry_epc;
  assign entry_epc = in_delay_slot && plant != mips1_core_pkg::FAULT_EPC_IGNORES_DELAY_SLOT ? pc - 32'd4 : pc;
  assign exc_valid = !rst && !stall && !replay && take_exception;
  assign exc_pc = pc;
  assign exc_code = code;
  assign exc_epc = entry_epc;
  assign exc_cause = cause_value(in_delay_slot, ce, cause_sw, code, code == mips1_core_pkg::EXC_INT ? 1'b0 : pending_now);
  assign exc_badvaddr = set_badvaddr && plant != mips1_core_pkg::FAULT_BADVADDR_UNSET ? fault_vaddr : badvaddr;
  assign exc_status = entry_status;
  // What the victim still writes: nothing, but under FAULT_TRAP_WRITES_DEST
  // an overflowing ADD, ADDI or SUB writes its destination.
  logic        victim_gpr_we;
  assign victim_gpr_we = take_exception && code == mips1_core_pkg::EXC_OV &&
                         plant == mips1_core_pkg::FAULT_TRAP_WRITES_DEST && dest != 0;
  assign exc_rd_we = victim_gpr_we;
  assign exc_store_we = dmem_write;

  // The register file, written when an instruction that writes a register
  // retires.
  logic gpr_write;
  assign gpr_write = (retire_valid && gpr_we) || (exc_valid && victim_gpr_we);
  generate
    if (SYNC_REGFILE) begin : g_sync_regfile
      // Read on the clock edge (a block RAM per read port); reset clears
      // one register a clock.
      logic [31:0] gpr[32];
      logic [4:0]  clear_index;
      logic [31:0] rs_q, rt_q;
      always_ff @(posedge clk) begin
        clear_index <= rst ? clear_index + 5'd1 : 5'd0;
        if (rst) gpr[clear_index] <= 32'b0;
        else if (gpr_write) gpr[dest] <= dest_value;
        // No read in a clock that writes, so no read ever meets a write
        // to its register (which block RAM leaves undefined).
        if (!rst && !gpr_write) begin
          rs_q <= gpr[rs];
          rt_q <= gpr[rt];
        end
      end
      assign rs_file = rs_q;
      assign rt_file = rt_q;
    end else begin : g_comb_regfile
      logic [31:0] gpr[32];
      always_ff @(posedge clk) begin
        if (rst) begin
          for (int i = 0; i < 32; i++) gpr[i] <= 32'b0;
        end else if (gpr_write) begin
          gpr[dest] <= dest_value;
        end
      end
      assign rs_file = gpr[rs];
      assign rt_file = gpr[rt];
    end
  endgenerate

  // The load delay: a load or MFC0 that retires leaves its destination's old
  // value here for the instruction after it (the next to retire or trap),
  // which reads that instead. The register file itself is written at once.
  logic        delay_valid, delay_merge;
  logic [4:0]  delay_reg;
  logic [31:0] delay_old;
  logic        is_partial_load;
  assign is_partial_load = opcode == mips1_core_pkg::OP_LWL || opcode == mips1_core_pkg::OP_LWR;
  generate
    if (LOAD_DELAY) begin : g_load_delay
      logic loads;
      assign loads = opcode == mips1_core_pkg::OP_LB || opcode == mips1_core_pkg::OP_LBU ||
                     opcode == mips1_core_pkg::OP_LH || opcode == mips1_core_pkg::OP_LHU ||
                     opcode == mips1_core_pkg::OP_LW || is_partial_load ||
                     (opcode == mips1_core_pkg::OP_COP0 && rs == mips1_core_pkg::COP0_MF);
      always_ff @(posedge clk) begin
        if (rst) begin
          delay_valid <= 1'b0;
        end else if (retire_valid || exc_valid) begin
          delay_valid <= retire_valid && loads && gpr_we;
          delay_reg <= dest;
          delay_old <= rt_file;  // a load's and MFC0's destination is rt, as the file holds it
          delay_merge <= opcode != mips1_core_pkg::OP_COP0;
        end
      end
    end else begin : g_interlocked
      assign delay_valid = 1'b0;
      assign delay_merge = 1'b0;
      assign delay_reg = 5'd0;
      assign delay_old = 32'b0;
    end
  endgenerate
  assign rs_value = delay_valid && rs == delay_reg ? delay_old : rs_file;
  // LWL and LWR right after a load merge into the loaded value.
  assign rt_value = delay_valid && rt == delay_reg && !(delay_merge && is_partial_load) ? delay_old : rt_file;

  always_ff @(posedge clk) begin
    if (rst) begin
      pc <= 32'b0;
      npc <= 32'd4;
      in_delay_slot <= 1'b0;
      hi <= 32'b0;
      lo <= 32'b0;
      status <= reset_status;
      epc <= 32'b0;
      badvaddr <= 32'b0;
      cause_bd <= 1'b0;
      cause_ce <= 2'b0;
      cause_sw <= 2'b0;
      cause_exc <= 5'b0;
      irq_pending <= 1'b0;
      replay <= 1'b0;
      replay_lanes <= 4'b0;
      replay_wdata <= 32'b0;
      unit_busy <= 1'b0;
      unit_done <= 1'b0;
    end else if (stall) begin
      irq_pending <= pending_now;
    end else if (replay) begin
      replay <= 1'b0;
      irq_pending <= pending_now;
    end else if (take_exception) begin
      epc <= entry_epc;
      cause_bd <= in_delay_slot;
      cause_ce <= ce;
      cause_exc <= code;
      if (set_badvaddr && plant != mips1_core_pkg::FAULT_BADVADDR_UNSET) badvaddr <= fault_vaddr;
      status <= entry_status;
      // Taking the interrupt clears the request; a pending one otherwise waits.
      irq_pending <= code == mips1_core_pkg::EXC_INT ? 1'b0 : pending_now;
      pc <= EXCEPTION_VECTOR;
      npc <= EXCEPTION_VECTOR + 32'd4;
      in_delay_slot <= 1'b0;
      // The victim of an interrupt may have been a multiply or divide
      // under way; it starts again when it runs again.
      unit_busy <= 1'b0;
      unit_done <= 1'b0;
    end else if (wait_unit) begin
      irq_pending <= pending_now;
      if (start_mult) begin
        product_q <= product;
        unit_done <= 1'b1;
      end
      if (start_serial_mult) begin
        div_quotient <= mult_signed && rt_value[31] ? -rt_value : rt_value;
        div_divisor <= mult_signed && rs_value[31] ? -rs_value : rs_value;
        div_remainder <= 32'b0;
        div_negate_quotient <= mult_signed && (rs_value[31] ^ rt_value[31]);
        div_bit <= 5'd0;
        unit_busy <= 1'b1;
        unit_multiplying <= 1'b1;
      end else if (start_div) begin
        div_quotient <= div_signed && rs_value[31] ? -rs_value : rs_value;
        div_divisor <= div_signed && rt_value[31] ? -rt_value : rt_value;
        div_remainder <= 32'b0;
        div_negate_quotient <= div_signed && (rs_value[31] ^ rt_value[31]);
        div_negate_remainder <= div_signed && rs_value[31];
        div_bit <= 5'd0;
        unit_busy <= 1'b1;
        unit_multiplying <= 1'b0;
      end else if (unit_busy) begin
        if (SERIAL_MULTIPLY && unit_multiplying) begin
          div_remainder <= mul_sum[32:1];
          div_quotient <= {mul_sum[0], div_quotient[31:1]};
        end else begin
          // One restoring step: the next dividend bit into the remainder,
          // and the divisor taken away where it fits.
          div_quotient <= {div_quotient[30:0], !div_trial[32]};
          div_remainder <= div_trial[32] ? div_shifted[31:0] : div_trial[31:0];
        end
        div_bit <= div_bit + 5'd1;
        if (div_bit == 5'd31) begin
          unit_busy <= 1'b0;
          unit_done <= 1'b1;
        end
      end
    end else begin
      irq_pending <= pending_now;
      unit_done <= 1'b0;
      replay <= plant == mips1_core_pkg::FAULT_PORT_BYTE_TWICE && opcode == mips1_core_pkg::OP_SB && address == mips1_core_pkg::MSG_PORT_ADDRESS;
      replay_lanes <= dmem_lanes;
      replay_wdata <= dmem_wdata;
      hi <= next_hi;
      lo <= next_lo;
      status <= retire_status_next;
      // Only the software interrupt bits of Cause are writable.
      if (write_cop0 && rd == mips1_core_pkg::COP0_CAUSE) cause_sw <= rt_value[mips1_core_pkg::CAUSE_IP_LSB +: 2];
      if (MIPS32_EXC && write_cop0 && rd == mips1_core_pkg::COP0_EPC) epc <= rt_value;
      if (eret) begin
        pc <= epc;
        npc <= epc + 32'd4;
        in_delay_slot <= 1'b0;
      end else if (taken && plant == mips1_core_pkg::FAULT_DELAY_SLOT_SKIPPED && mips1_core_pkg::is_conditional(opcode)) begin
        pc <= target;
        npc <= target + 32'd4;
        in_delay_slot <= 1'b0;
      end else begin
        pc <= npc;
        npc <= is_branch && taken ? target : npc + 32'd4;
        // Every instruction after a branch sits in its delay slot, taken or not.
        in_delay_slot <= is_branch;
      end
    end
  end

endmodule
