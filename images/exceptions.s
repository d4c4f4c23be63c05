# The exception test image: every exception kind the board raises in
# kernel mode, each with Cause.BD clear and, where the victim can sit in a
# delay slot, set: address errors on fetch, load and store (BadVAddr
# checked), bus errors on fetch and data (no memory, the ports, the message
# port's word), SYSCALL, BREAK, reserved encodings, the coprocessors 1-3
# and overflow. Each case checks the one exception recorded: ExcCode, EPC,
# Cause.BD and Cause.CE, BadVAddr, the KU/IE stack pushed, and that the
# victim changed nothing. (Interrupts are in interrupts.s.)
        .include "common.inc"
        BOOT    record_exception

# VICTIM insn, code: `insn` alone raises `code` with BD clear.
        .macro  VICTIM insn, code
        EXPECT_EXCEPTION 1f
2:      \insn
        NOT_REACHED
1:      CHECK_EXCEPTION \code, 2b, 0
        .endm

# VICTIM_BD insn, code: the same in the delay slot of a taken branch; EPC
# names the branch.
        .macro  VICTIM_BD insn, code
        EXPECT_EXCEPTION 1f
2:      beq     $zero, $zero, 3f
        \insn
3:      NOT_REACHED
1:      CHECK_EXCEPTION \code, 2b, 1
        .endm

# VICTIM_BD_NOT_TAKEN insn, code: in the delay slot of a branch not taken.
        .macro  VICTIM_BD_NOT_TAKEN insn, code
        EXPECT_EXCEPTION 1f
2:      bne     $zero, $zero, 3f
        \insn
3:      NOT_REACHED
1:      CHECK_EXCEPTION \code, 2b, 1
        .endm

# BOTH insn, code: with BD clear and set.
        .macro  BOTH insn, code
        VICTIM  "\insn", \code
        VICTIM_BD "\insn", \code
        .endm

        .globl  main
main:
        li      $s0, 0x8000             # RAM
        li      $s1, MSG_PORT
        li      $s2, CONSOLE_PORT
        li      $s3, 0x00010000         # no memory
        li      $s4, 0x7fffffff
        li      $s5, 0x80000000
        li      $s6, 0x5a5a5a5a
        sw      $s6, 0($s0)

        # SYSCALL and BREAK, with their code fields too.
        BOTH    "syscall", EXC_SYS
        BOTH    "syscall 0xfffff", EXC_SYS
        BOTH    "break", EXC_BP
        BOTH    "break 0x3ff", EXC_BP
        VICTIM_BD_NOT_TAKEN "syscall", EXC_SYS

        # Reserved encodings: a primary opcode, a SPECIAL funct, a REGIMM rt,
        # a coprocessor 0 operation other than RFE, LWC0 and SWC0.
        BOTH    ".word 0xfc000000", EXC_RI
        BOTH    ".word 0x00000001", EXC_RI
        BOTH    ".word 0x04020000", EXC_RI
        BOTH    ".word 0x42000001", EXC_RI
        BOTH    ".word 0xc0000000", EXC_RI
        BOTH    ".word 0xe0000000", EXC_RI

        # Coprocessors 1-3: Cause.CE names the coprocessor (the code is
        # shifted into ExcCode, so CE sits that much above it).
        BOTH    ".word 0x44000000", (EXC_CPU | (1 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # mfc1
        BOTH    ".word 0x48000000", (EXC_CPU | (2 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # mfc2
        BOTH    ".word 0x4c000000", (EXC_CPU | (3 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # mfc3
        BOTH    ".word 0xc4000000", (EXC_CPU | (1 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # lwc1
        BOTH    ".word 0xe8000000", (EXC_CPU | (2 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # swc2
        BOTH    ".word 0xcc000000", (EXC_CPU | (3 << (CAUSE_CE_SHIFT - CAUSE_EXC_SHIFT)))   # lwc3

        # Overflow: the destination keeps its old value.
        li      $t2, 0x11111111
        BOTH    "add $t2, $s4, $s4", EXC_OV
        CHECK   $t2, 0x11111111
        BOTH    "add $t2, $s5, $s5", EXC_OV
        BOTH    "addi $t2, $s4, 1", EXC_OV
        BOTH    "addi $t2, $s5, -1", EXC_OV
        BOTH    "sub $t2, $s5, $s4", EXC_OV
        BOTH    "sub $t2, $s4, $s5", EXC_OV
        CHECK   $t2, 0x11111111

        # Misaligned loads and stores: AdEL/AdES with BadVAddr, nothing
        # written.
        li      $t2, 0x11111111
        .irp    offset, 1, 2, 3
        BOTH    "lw $t2, \offset($s0)", EXC_ADEL
        CHECK_WORD EXC_BADVADDR, (0x8000 + \offset)
        BOTH    "sw $s6, \offset($s0)", EXC_ADES
        CHECK_WORD EXC_BADVADDR, (0x8000 + \offset)
        .endr
        .irp    offset, 1, 3
        BOTH    "lh $t2, \offset($s0)", EXC_ADEL
        CHECK_WORD EXC_BADVADDR, (0x8000 + \offset)
        BOTH    "lhu $t2, \offset($s0)", EXC_ADEL
        CHECK_WORD EXC_BADVADDR, (0x8000 + \offset)
        BOTH    "sh $s6, \offset($s0)", EXC_ADES
        CHECK_WORD EXC_BADVADDR, (0x8000 + \offset)
        .endr
        CHECK   $t2, 0x11111111
        lw      $t3, 0($s0)
        CHECK   $t3, 0x5a5a5a5a
        # A misaligned access to no memory is an address error, not a bus
        # error.
        VICTIM  "lw $t2, 2($s3)", EXC_ADEL
        CHECK_WORD EXC_BADVADDR, 0x00010002

        # Bus errors on data: no memory, below and above RAM's end; the
        # ports for every load and for every store but SB; the unaligned
        # forms whose bytes reach a port.
        BOTH    "lw $t2, 0($s3)", EXC_DBE
        BOTH    "lb $t2, -1($s3)", EXC_DBE
        BOTH    "sb $s6, 0($s3)", EXC_DBE
        BOTH    "sw $s6, -15($s2)", EXC_DBE     # 0xfff0: the first word past RAM
        BOTH    "lbu $t2, 0($s1)", EXC_DBE
        BOTH    "lb $t2, 0($s2)", EXC_DBE
        BOTH    "lh $t2, 0($s1)", EXC_DBE
        BOTH    "lw $t2, 0($s1)", EXC_DBE
        BOTH    "sh $s6, 0($s1)", EXC_DBE
        BOTH    "sw $s6, 0($s1)", EXC_DBE
        BOTH    "sh $s6, -1($s2)", EXC_DBE      # 0xfffe: no memory
        BOTH    "lwr $t2, 0($s1)", EXC_DBE
        BOTH    "lwl $t2, 0($s1)", EXC_DBE      # the port and the three bytes after it
        BOTH    "swl $s6, 0($s2)", EXC_DBE      # one byte, onto the console port
        BOTH    "swr $s6, 3($s1)", EXC_DBE
        BOTH    "swl $s6, 0($s1)", EXC_DBE
        CHECK   $t2, 0x11111111
        # BadVAddr keeps its value on a bus error.
        CHECK_WORD EXC_BADVADDR, 0x00010002

        # Fetches: a misaligned target (AdEL, BadVAddr), no memory, the
        # message port's word (IBE), each reached by a jump; and a delay
        # slot that runs into the message port's word or past the end of
        # RAM (IBE with BD set).
        .irp    target, 0x1001, 0x1002, 0x1003
        EXPECT_EXCEPTION 1f
        li      $t0, \target
        jr      $t0
        nop
        NOT_REACHED
1:      CHECK_EXCEPTION EXC_ADEL, \target, 0
        CHECK_WORD EXC_BADVADDR, \target
        .endr
        .irp    target, 0x00010000, 0x0000fff0, 0x00000ff0, 0x80000000
        EXPECT_EXCEPTION 1f
        li      $t0, \target
        jr      $t0
        nop
        NOT_REACHED
1:      CHECK_EXCEPTION EXC_IBE, \target, 0
        .endr
        EXPECT_EXCEPTION 1f
        j       edge_branch
        nop
        NOT_REACHED
1:      CHECK_EXCEPTION EXC_IBE, edge_branch, 1
        EXPECT_EXCEPTION 1f
        j       top_branch
        nop
        NOT_REACHED
1:      CHECK_EXCEPTION EXC_IBE, top_branch, 1
        # The KU/IE stack on entry, and back after RFE: from IEp = 1,
        # IEo = 1, IEc = 0.
        ori     $t0, $zero, 0x14
        mtc0    $t0, $12
        VICTIM  "syscall", EXC_SYS
        CHECK_WORD EXC_STATUS, 0x10
        mfc0    $t1, $12
        CHECK   $t1, 0x14
        mtc0    $zero, $12
        j       pass
        nop

        # A taken branch whose delay slot is the message port's word.
        .section .edge, "ax"
edge_branch:
        beq     $zero, $zero, edge_branch
        .section .top, "ax"
top_branch:
        beq     $zero, $zero, top_branch
        .text

        .section .rodata
image_name: .asciz "exceptions"
