// Encodings and codes of the example core, and the faults it can plant.
package mips1_core_pkg;

  // The faults a run can plant in the core, one at a time.
  typedef enum logic [4:0] {
    FAULT_NONE = 5'd0,
    FAULT_DELAY_SLOT_SKIPPED = 5'd1,       // a taken conditional branch skips its delay slot
    FAULT_LB_ZERO_EXTENDS = 5'd2,          // LB zero-extends like LBU
    FAULT_LINK_OFF_BY_FOUR = 5'd3,         // JAL, JALR, BLTZAL, BGEZAL link to pc + 4
    FAULT_EPC_IGNORES_DELAY_SLOT = 5'd4,   // EPC names a delay-slot victim, not its branch
    FAULT_SRA_AS_SRL = 5'd5,               // SRA shifts in zeros
    FAULT_SLTU_SIGNED = 5'd6,              // SLTU compares as signed
    FAULT_MULT_UNSIGNED = 5'd7,            // MULT multiplies as unsigned
    FAULT_SRLV_UNMASKED = 5'd8,            // SRLV shifts by all of rs, not its low five bits
    FAULT_DIV_REMAINDER_SIGN = 5'd9,       // DIV's remainder is that of the magnitudes, never negative
    FAULT_JALR_LINKS_RA = 5'd10,           // JALR links into ra whatever rd is
    FAULT_BLTZAL_LINKS_WHEN_TAKEN = 5'd11, // BLTZAL and BGEZAL link only when taken
    FAULT_BADVADDR_UNSET = 5'd12,          // address errors leave BadVAddr as it was
    FAULT_RFE_POPS_TWICE = 5'd13,          // RFE pops the KU/IE stack twice
    FAULT_MTC0_STATUS_LOW_HALF = 5'd14,    // MTC0 to Status writes only bits 15:0
    FAULT_SUB_NO_OVERFLOW = 5'd15,         // SUB never traps on overflow
    FAULT_PORT_BYTE_TWICE = 5'd16,         // an SB to the message port is put on the bus twice
    FAULT_TRAP_WRITES_DEST = 5'd17,        // an overflowing ADD, ADDI or SUB still writes its destination
    FAULT_BLEZ_IGNORES_ZERO = 5'd18        // BLEZ tests only the sign: not taken for 0
  } fault_e;

  // Primary opcodes.
  localparam logic [5:0] OP_SPECIAL = 6'h00, OP_REGIMM = 6'h01, OP_J = 6'h02, OP_JAL = 6'h03;
  localparam logic [5:0] OP_BEQ = 6'h04, OP_BNE = 6'h05, OP_BLEZ = 6'h06, OP_BGTZ = 6'h07;
  localparam logic [5:0] OP_ADDI = 6'h08, OP_ADDIU = 6'h09, OP_SLTI = 6'h0A, OP_SLTIU = 6'h0B;
  localparam logic [5:0] OP_ANDI = 6'h0C, OP_ORI = 6'h0D, OP_XORI = 6'h0E, OP_LUI = 6'h0F;
  localparam logic [5:0] OP_COP0 = 6'h10, OP_COP1 = 6'h11, OP_COP2 = 6'h12, OP_COP3 = 6'h13;
  localparam logic [5:0] OP_LB = 6'h20, OP_LH = 6'h21, OP_LWL = 6'h22, OP_LW = 6'h23;
  localparam logic [5:0] OP_LBU = 6'h24, OP_LHU = 6'h25, OP_LWR = 6'h26;
  localparam logic [5:0] OP_SB = 6'h28, OP_SH = 6'h29, OP_SWL = 6'h2A, OP_SW = 6'h2B, OP_SWR = 6'h2E;
  localparam logic [5:0] OP_LWC0 = 6'h30, OP_LWC1 = 6'h31, OP_LWC2 = 6'h32, OP_LWC3 = 6'h33;
  localparam logic [5:0] OP_SWC0 = 6'h38, OP_SWC1 = 6'h39, OP_SWC2 = 6'h3A, OP_SWC3 = 6'h3B;

  // SPECIAL functs.
  localparam logic [5:0] F_SLL = 6'h00, F_SRL = 6'h02, F_SRA = 6'h03;
  localparam logic [5:0] F_SLLV = 6'h04, F_SRLV = 6'h06, F_SRAV = 6'h07;
  localparam logic [5:0] F_JR = 6'h08, F_JALR = 6'h09, F_SYSCALL = 6'h0C, F_BREAK = 6'h0D;
  localparam logic [5:0] F_MFHI = 6'h10, F_MTHI = 6'h11, F_MFLO = 6'h12, F_MTLO = 6'h13;
  localparam logic [5:0] F_MULT = 6'h18, F_MULTU = 6'h19, F_DIV = 6'h1A, F_DIVU = 6'h1B;
  localparam logic [5:0] F_ADD = 6'h20, F_ADDU = 6'h21, F_SUB = 6'h22, F_SUBU = 6'h23;
  localparam logic [5:0] F_AND = 6'h24, F_OR = 6'h25, F_XOR = 6'h26, F_NOR = 6'h27;
  localparam logic [5:0] F_SLT = 6'h2A, F_SLTU = 6'h2B;
  // COP0 CO funct.
  localparam logic [5:0] F_RFE = 6'h10;

  // REGIMM rt values.
  localparam logic [4:0] RT_BLTZ = 5'h00, RT_BGEZ = 5'h01, RT_BLTZAL = 5'h10, RT_BGEZAL = 5'h11;

  // COP0 rs values.
  localparam logic [4:0] COP0_MF = 5'h00, COP0_MT = 5'h04, COP0_CO = 5'h10;

  // Coprocessor 0 registers.
  localparam logic [4:0] COP0_BADVADDR = 5'd8, COP0_STATUS = 5'd12, COP0_CAUSE = 5'd13;
  localparam logic [4:0] COP0_EPC = 5'd14, COP0_PRID = 5'd15;

  // Fields of Status and Cause, by bit position (LSB: a field's lowest
  // bit). The board's table of them (machine/include/thrice/cop0.h) holds
  // these to it in the test cop0_fields.
  localparam int STATUS_IEC = 0;   // interrupts enabled, the current level of the KU/IE stack
  localparam int STATUS_KUC = 1;   // user mode, the current level
  localparam int STATUS_IEP = 2;   // the previous level
  localparam int STATUS_KUP = 3;
  localparam int STATUS_IEO = 4;   // the old level
  localparam int STATUS_KUO = 5;
  localparam int STATUS_CU0 = 28;  // coprocessor 0 usable in user mode
  localparam int CAUSE_EXC_LSB = 2;  // ExcCode, five bits
  localparam int CAUSE_IP_LSB = 8;   // IP, eight bits; IP1-IP0 are the software bits
  localparam int CAUSE_IP2 = 10;     // the board's one interrupt line
  localparam int CAUSE_CE_LSB = 28;  // CE, two bits
  localparam int CAUSE_BD = 31;

  // Cause.ExcCode.
  typedef enum logic [4:0] {
    EXC_INT = 5'd0,
    EXC_ADEL = 5'd4,
    EXC_ADES = 5'd5,
    EXC_IBE = 5'd6,
    EXC_DBE = 5'd7,
    EXC_SYS = 5'd8,
    EXC_BP = 5'd9,
    EXC_RI = 5'd10,
    EXC_CPU = 5'd11,
    EXC_OV = 5'd12
  } exc_code_e;

  function automatic logic is_conditional(logic [5:0] opcode);
    is_conditional = opcode == OP_BEQ || opcode == OP_BNE || opcode == OP_BLEZ || opcode == OP_BGTZ || opcode == OP_REGIMM;
  endfunction

  // The message port's address, for the fault that writes its byte twice.
  localparam logic [31:0] MSG_PORT_ADDRESS = 32'h0000_0FF0;

  function automatic logic [31:0] link_address(logic [31:0] pc, fault_e plant);
    link_address = plant == mips1_core_pkg::FAULT_LINK_OFF_BY_FOUR ? pc + 32'd4 : pc + 32'd8;
  endfunction

endpackage
