/* Co-simulation for cores as they are built: what the kit relaxes, at the
 * core builder's word, for a core that is not a one-instruction-a-clock
 * R3000. Included by thrice/cosim.h; every call here is made on a handle
 * from thrice_cosim_create_*, right after it is created (before the first
 * check), and returns a thrice_cosim_status as the other calls do.
 *
 *  - Waivers: accepted differences, by instruction class and field. Where
 *    a waived field differs, the kit adopts the core's value into the
 *    model and goes on comparing everything else; thrice_cosim_summary()
 *    names each kind once, with how often and where first.
 *  - Late HI/LO: a core whose multiplier or divider does not block reports
 *    HI and LO when they are known, not at the retirement.
 *  - Early bus stores: a core that stores in an earlier stage than it
 *    retires puts a port byte on the bus before its retirement.
 *  - The simulation time's unit, for the reports.
 */
#ifndef THRICE_COSIM_RELAX_H
#define THRICE_COSIM_RELAX_H

#ifdef __cplusplus
extern "C" {
#endif

/* Waivers: a list of CLASS:FIELD items, separated by commas or spaces.
 * CLASS is an instruction's mnemonic as the disassembler prints it
 * ("mult", "mfc0") or one of
 *   div-by-zero    DIV and DIVU with a divisor of 0, whose result MIPS-I
 *                  leaves open (the board gives the R3000's);
 *   div-overflow   DIV of 0x80000000 by -1;
 * FIELD is one of hi, lo, hilo (both) or gpr (the value of the register
 * the instruction writes; which register it is is still compared).
 * E_ARGUMENT, naming the item, for an unknown class or field. A second
 * call replaces the list; "" clears it. */
thrice_cosim_status thrice_cosim_set_waivers(thrice_cosim* cosim, const char* list);

/* One line per waived kind that has been applied, oldest first:
 * "waived div-by-zero:hilo at 4 retirements, first at count 8377 pc
 * 00001a2c insn 0085001a (div zero,a0,a1): hi: model 00000005, core
 * 00000000; lo: model ffffffff, core 00000000"; "" when none has. Valid
 * until the next call on the handle. */
const char* thrice_cosim_summary(const thrice_cosim* cosim);

/* When the core reports HI and LO (thrice_cosim_set_hilo's mode). */
#define THRICE_COSIM_HILO_AT_RETIREMENT 0u /* in each retirement record (the default) */
#define THRICE_COSIM_HILO_LATE 1u          /* later, by thrice_cosim_hilo_known() */
#define THRICE_COSIM_HILO_NEVER 2u         /* not at all: HI and LO are compared only through MFHI and MFLO */
thrice_cosim_status thrice_cosim_set_hilo(thrice_cosim* cosim, uint32_t mode);

/* With THRICE_COSIM_HILO_LATE: the records' hi and lo are not compared.
 * Instead, for every retired instruction that writes HI or LO (MULT, MULTU,
 * DIV, DIVU, MTHI, MTLO), in program order, the core reports once what HI
 * and LO hold after it, at any time after its retirement and before the
 * retirement of an instruction that reads them. A difference is named at
 * the instruction that wrote them; a report with no such instruction
 * waiting is a mismatch too, and thrice_cosim_finish() names one that never
 * came. */
thrice_cosim_status thrice_cosim_hilo_known(thrice_cosim* cosim, uint32_t hi, uint32_t lo);

/* Port stores may reach the bus before their instruction retires, by up to
 * `window` retirements (0: only at or after the retirement, as by
 * default). Such a byte waits: it must be the next byte the model stores
 * to a port, on the same port, within `window` retirements of its coming;
 * a byte that no store of the model makes, or makes differently, is a
 * mismatch named at the store, or at the retirement where the window
 * ran out. A byte still inside its window when thrice_cosim_finish() is
 * called is taken to be in flight (its store had not retired when the run
 * ended) and is not reported. Bytes after their retirement are checked as
 * before. */
thrice_cosim_status thrice_cosim_set_bus_window(thrice_cosim* cosim, uint32_t window);

/* Coprocessor 0 as the core has it (thrice_cosim_set_cop0_style's style). */
#define THRICE_COSIM_COP0_R3000 0u  /* the R3000's: everything compared (the default) */
#define THRICE_COSIM_COP0_SHARED 1u /* another's, such as MIPS32's EXL and ERET */
/* With THRICE_COSIM_COP0_SHARED, the kit compares only what the two kinds
 * of coprocessor 0 share: at an exception the victim, ExcCode, EPC,
 * Cause.BD and, for address errors, BadVAddr; the core enters at `vector`
 * (the model follows it there). Status is compared nowhere, and an MFC0 of
 * Status takes the core's value (named once in the summary, as a waiver
 * is). An MTC0 to EPC writes the model's EPC too, and ERET (0x42000018)
 * returns to EPC with the model's interrupts enabled again, as the R3000's
 * RFE would, without a delay slot. Everything else is compared as before. */
thrice_cosim_status thrice_cosim_set_cop0_style(thrice_cosim* cosim, uint32_t style, uint32_t vector);

/* The unit of the times passed to thrice_cosim_clock(), as a power of ten
 * of a second (-9: ns, -12: ps; SystemVerilog's $timeunit). Reports then
 * print "at simulation time 78 ns" instead of a bare number, which is in
 * the caller's own unit. E_ARGUMENT outside -15 to 2. */
thrice_cosim_status thrice_cosim_set_time_unit(thrice_cosim* cosim, int exponent);

#ifdef __cplusplus
}
#endif

#endif /* THRICE_COSIM_RELAX_H */
