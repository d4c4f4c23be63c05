/* The C side of the SystemVerilog package thrice_cosim_pkg
 * (share/thrice/hdl/thrice_cosim_pkg.sv): one model per simulation, behind
 * functions whose arguments are DPI-C's int and string types. A testbench
 * opens the model once, then reports each retirement and each exception of
 * its core; a non-zero result is a mismatch or an error, and
 * thrice_dpi_message() says which.
 *
 * Results: 0 the record matches (or the call succeeded), 1 a mismatch,
 * otherwise a thrice_cosim_status error code.
 */
#ifndef THRICE_COSIM_DPI_H
#define THRICE_COSIM_DPI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the image and resets the model (closing one already open), for a
 * core that drives `drives` (THRICE_COSIM_DRIVES_*), with `options`
 * (THRICE_COSIM_HOLD_ON_MISMATCH, _LOAD_DELAY, _STOP_AT_HAZARD) and the
 * watchdog's limits (0 for none).
 * thrice_dpi_message() then notes the fields not compared, if any. */
int thrice_dpi_setup(const char* image, unsigned int reset_status, unsigned int drives, unsigned int options,
                     unsigned long long retire_budget, unsigned long long stall_cycles);
/* The same for a core that drives only version 1's fields, with no watchdog. */
int thrice_dpi_open(const char* image, unsigned int reset_status);
void thrice_dpi_close(void);

/* Called at every clock edge whatever the core did; `valid` says whether
 * there is a record, so the model never steps for a cycle with none. */
int thrice_dpi_retire_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned char gpr_written,
                         unsigned int gpr_index, unsigned int gpr_value, unsigned int hi, unsigned int lo,
                         unsigned int status, unsigned char cop0_written, unsigned int cop0_index,
                         unsigned int cop0_value, unsigned int store_size, unsigned int store_address,
                         unsigned int store_value);
int thrice_dpi_exception_if(unsigned char valid, unsigned int pc, unsigned int exc_code, unsigned int epc,
                            unsigned int cause, unsigned int badvaddr, unsigned int status);
/* Version 3's records: the retirement's next pc (THRICE_COSIM_DRIVES_NEXT_PC)
 * and the victim's register-write and store enables
 * (THRICE_COSIM_DRIVES_VICTIM_WRITES). thrice_dpi_retire_if and
 * thrice_dpi_exception_if pass version 2's records, without them. */
int thrice_dpi_retire_v3_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned int next_pc,
                            unsigned char gpr_written, unsigned int gpr_index, unsigned int gpr_value,
                            unsigned int hi, unsigned int lo, unsigned int status, unsigned char cop0_written,
                            unsigned int cop0_index, unsigned int cop0_value, unsigned int store_size,
                            unsigned int store_address, unsigned int store_value);
/* Version 4's retirement: also the operands as read
 * (THRICE_COSIM_DRIVES_OPERANDS) and a load's bytes (THRICE_COSIM_DRIVES_LOAD). */
int thrice_dpi_retire_v4_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned int next_pc,
                            unsigned char gpr_written, unsigned int gpr_index, unsigned int gpr_value,
                            unsigned int hi, unsigned int lo, unsigned int status, unsigned char cop0_written,
                            unsigned int cop0_index, unsigned int cop0_value, unsigned int store_size,
                            unsigned int store_address, unsigned int store_value, unsigned int rs_value,
                            unsigned int rt_value, unsigned int load_size, unsigned int load_address,
                            unsigned int load_value);
int thrice_dpi_exception_v3_if(unsigned char valid, unsigned int pc, unsigned int exc_code, unsigned int epc,
                               unsigned int cause, unsigned int badvaddr, unsigned int status,
                               unsigned char gpr_written, unsigned char store_written);
/* A store on the core's bus that reaches a port, in the cycle its
 * instruction retires, after thrice_dpi_retire_if(). */
int thrice_dpi_bus_store_if(unsigned char valid, unsigned int address, unsigned int width, unsigned int value);
/* One clock cycle at simulation time `time`, before the cycle's records:
 * the stall watchdog and the bus's overdue bytes. */
int thrice_dpi_clock(unsigned long long time);
/* The end of the run: port bytes that never reached the bus. */
int thrice_dpi_finish(void);

/* Version 1's records, called only when there is one. */
int thrice_dpi_retire(unsigned int pc, unsigned int word, unsigned int gpr_index, unsigned int gpr_value,
                      unsigned int hi, unsigned int lo, unsigned int store_size, unsigned int store_address,
                      unsigned int store_value);
int thrice_dpi_exception(unsigned int pc, unsigned int exc_code, unsigned int epc, unsigned int cause,
                         unsigned int badvaddr);
/* The core's interrupt line was raised now. */
int thrice_dpi_raise_interrupt(void);

/* The word of the loaded image at a word address, as the model's memory held
 * it at reset, for a testbench that fills its core's memory from the model;
 * 0 outside RAM. */
unsigned int thrice_dpi_image_word(unsigned int address);

/* The model's registers now: 0-31, THRICE_COSIM_REG_HI, _LO, _PC; and
 * coprocessor 0's. 0, with the reason in thrice_dpi_message(), for an
 * index out of range. */
unsigned int thrice_dpi_read_reg(unsigned int index);
unsigned int thrice_dpi_read_cop0(unsigned int index);

/* Events checked so far, matching or not. */
unsigned long long thrice_dpi_checked(void);

/* The one-line message of the last mismatch or error since the model was
 * opened (calls that succeed after it leave it); "" when none. After a
 * successful open, a note of the fields not compared, if any, until the
 * first call that succeeds. */
const char* thrice_dpi_message(void);
/* The full report of the last mismatch or watchdog (several lines). */
const char* thrice_dpi_report(void);

#ifdef __cplusplus
}
#endif

#endif /* THRICE_COSIM_DPI_H */
