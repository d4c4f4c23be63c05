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

/* Loads the image and resets the model (closing one already open). */
int thrice_dpi_open(const char* image, unsigned int reset_status);
void thrice_dpi_close(void);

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

/* Events checked so far, matching or not. */
unsigned long long thrice_dpi_checked(void);

/* The last mismatch report or error message; "" when none. */
const char* thrice_dpi_message(void);

#ifdef __cplusplus
}
#endif

#endif /* THRICE_COSIM_DPI_H */
