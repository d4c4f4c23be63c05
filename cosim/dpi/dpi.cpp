// The DPI-C functions of thrice_cosim_pkg over the C interface. A
// simulation holds one model, so the handle lives here; the reset image is
// kept aside so that a testbench can fill its core's memory from it.
#include "thrice/cosim_dpi.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "thrice/board.h"
#include "thrice/bytes.h"
#include "thrice/cosim.h"

namespace {

struct DpiModel {
  thrice_cosim* cosim = nullptr;
  std::vector<std::uint8_t> reset_memory;
  unsigned long long checked = 0;
  std::string message;
  bool failed = false;
};

DpiModel& model() {
  static DpiModel instance;
  return instance;
}

int no_model() {
  model().message = "thrice_dpi_open has not loaded an image";
  return THRICE_COSIM_E_ARGUMENT;
}

// A failure's message stays until the next open, so that calls that
// succeed after it (a testbench may make several in one cycle) do not hide
// it; the open's note lasts until the first call that succeeds.
int result(thrice_cosim_status status) {
  DpiModel& m = model();
  if (status != THRICE_COSIM_OK) {
    m.message = thrice_cosim_last_error(m.cosim);
    m.failed = true;
  } else if (!m.failed) {
    m.message.clear();
  }
  return status;
}

int open_model(const char* image, const thrice_cosim_config& config) {
  DpiModel& m = model();
  thrice_dpi_close();
  char message[512];
  const thrice_cosim_status status =
      thrice_cosim_create_from_file(image, &config, sizeof config, &m.cosim, message, sizeof message);
  if (status != THRICE_COSIM_OK) {
    m.message = message;
    return status;
  }
  // Word by word: the word that holds the message port reads as 0.
  m.reset_memory.assign(thrice::board::kRamEnd, 0);
  for (std::uint32_t a = 0; a < thrice::board::kRamEnd; a += 4) {
    if (thrice_cosim_read_memory(m.cosim, a, &m.reset_memory[a], 4) != THRICE_COSIM_OK) {
      std::fill_n(&m.reset_memory[a], 4, 0);
    }
  }
  // The note of what is not compared, if any.
  m.message = message;
  return THRICE_COSIM_OK;
}

}  // namespace

extern "C" {

int thrice_dpi_open(const char* image, unsigned int reset_status) {
  thrice_cosim_config config{};
  config.reset_status = reset_status;
  return open_model(image, config);
}

int thrice_dpi_setup(const char* image, unsigned int reset_status, unsigned int drives, unsigned int options,
                     unsigned long long retire_budget, unsigned long long stall_cycles) {
  thrice_cosim_config config{};
  config.reset_status = reset_status;
  config.drives = drives;
  config.options = options;
  config.retire_budget = retire_budget;
  config.stall_cycles = stall_cycles;
  return open_model(image, config);
}

void thrice_dpi_close(void) {
  DpiModel& m = model();
  thrice_cosim_destroy(m.cosim);
  m.cosim = nullptr;
  m.reset_memory.clear();
  m.checked = 0;
  m.message.clear();
  m.failed = false;
}

int thrice_dpi_retire(unsigned int pc, unsigned int word, unsigned int gpr_index, unsigned int gpr_value,
                      unsigned int hi, unsigned int lo, unsigned int store_size, unsigned int store_address,
                      unsigned int store_value) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  // A version 1 record: the newer fields are zero.
  const thrice_cosim_retirement record{pc, word, gpr_index, gpr_value, hi, lo, store_size, store_address, store_value,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ++m.checked;
  return result(thrice_cosim_check_retirement(m.cosim, &record, THRICE_COSIM_RETIREMENT_V1_SIZE, nullptr, 0));
}

int thrice_dpi_retire_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned char gpr_written,
                         unsigned int gpr_index, unsigned int gpr_value, unsigned int hi, unsigned int lo,
                         unsigned int status, unsigned char cop0_written, unsigned int cop0_index,
                         unsigned int cop0_value, unsigned int store_size, unsigned int store_address,
                         unsigned int store_value) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  // A version 2 record: the next pc is not there.
  const thrice_cosim_retirement record{pc,          word,          gpr_index,   gpr_value,  hi,
                                       lo,          store_size,    store_address, store_value, gpr_written,
                                       status,      cop0_written,  cop0_index,  cop0_value, 0, 0, 0, 0, 0, 0};
  ++m.checked;
  return result(thrice_cosim_check_retirement(m.cosim, &record, THRICE_COSIM_RETIREMENT_V2_SIZE, nullptr, 0));
}

int thrice_dpi_retire_v3_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned int next_pc,
                            unsigned char gpr_written, unsigned int gpr_index, unsigned int gpr_value,
                            unsigned int hi, unsigned int lo, unsigned int status, unsigned char cop0_written,
                            unsigned int cop0_index, unsigned int cop0_value, unsigned int store_size,
                            unsigned int store_address, unsigned int store_value) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  // A version 3 record: the operands and the load are not there.
  const thrice_cosim_retirement record{pc,          word,          gpr_index,   gpr_value,  hi,
                                       lo,          store_size,    store_address, store_value, gpr_written,
                                       status,      cop0_written,  cop0_index,  cop0_value, next_pc, 0, 0, 0, 0, 0};
  ++m.checked;
  return result(thrice_cosim_check_retirement(m.cosim, &record, THRICE_COSIM_RETIREMENT_V3_SIZE, nullptr, 0));
}

int thrice_dpi_retire_v4_if(unsigned char valid, unsigned int pc, unsigned int word, unsigned int next_pc,
                            unsigned char gpr_written, unsigned int gpr_index, unsigned int gpr_value,
                            unsigned int hi, unsigned int lo, unsigned int status, unsigned char cop0_written,
                            unsigned int cop0_index, unsigned int cop0_value, unsigned int store_size,
                            unsigned int store_address, unsigned int store_value, unsigned int rs_value,
                            unsigned int rt_value, unsigned int load_size, unsigned int load_address,
                            unsigned int load_value) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  const thrice_cosim_retirement record{pc,        word,       gpr_index,    gpr_value,    hi,
                                       lo,        store_size, store_address, store_value, gpr_written,
                                       status,    cop0_written, cop0_index, cop0_value,   next_pc,
                                       rs_value,  rt_value,   load_size,    load_address, load_value};
  ++m.checked;
  return result(thrice_cosim_check_retirement(m.cosim, &record, sizeof record, nullptr, 0));
}

int thrice_dpi_exception(unsigned int pc, unsigned int exc_code, unsigned int epc, unsigned int cause,
                         unsigned int badvaddr) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  // A version 1 record: the newer field is zero.
  const thrice_cosim_exception record{pc, exc_code, epc, cause, badvaddr, 0, 0, 0};
  ++m.checked;
  return result(thrice_cosim_check_exception(m.cosim, &record, THRICE_COSIM_EXCEPTION_V1_SIZE, nullptr, 0));
}

int thrice_dpi_exception_if(unsigned char valid, unsigned int pc, unsigned int exc_code, unsigned int epc,
                            unsigned int cause, unsigned int badvaddr, unsigned int status) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  // A version 2 record: the victim's writes are not there.
  const thrice_cosim_exception record{pc, exc_code, epc, cause, badvaddr, status, 0, 0};
  ++m.checked;
  return result(thrice_cosim_check_exception(m.cosim, &record, THRICE_COSIM_EXCEPTION_V2_SIZE, nullptr, 0));
}

int thrice_dpi_exception_v3_if(unsigned char valid, unsigned int pc, unsigned int exc_code, unsigned int epc,
                               unsigned int cause, unsigned int badvaddr, unsigned int status,
                               unsigned char gpr_written, unsigned char store_written) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  const thrice_cosim_exception record{pc, exc_code, epc, cause, badvaddr, status, gpr_written, store_written};
  ++m.checked;
  return result(thrice_cosim_check_exception(m.cosim, &record, sizeof record, nullptr, 0));
}

int thrice_dpi_bus_store_if(unsigned char valid, unsigned int address, unsigned int width, unsigned int value) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_bus_store(m.cosim, address, width, value));
}

int thrice_dpi_clock(unsigned long long time) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  const thrice_cosim_status status = thrice_cosim_clock(m.cosim, time);
  // Every cycle: the common case leaves the message alone unless the open's
  // note is still there.
  if (status == THRICE_COSIM_OK && (m.failed || m.message.empty())) return THRICE_COSIM_OK;
  return result(status);
}

int thrice_dpi_finish(void) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_finish(m.cosim));
}

int thrice_dpi_raise_interrupt(void) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_raise_interrupt(m.cosim));
}

unsigned int thrice_dpi_read_reg(unsigned int index) {
  DpiModel& m = model();
  std::uint32_t value = 0;
  if (m.cosim == nullptr) return no_model(), 0;
  if (thrice_cosim_read_reg(m.cosim, index, &value) != THRICE_COSIM_OK) {
    m.message = thrice_cosim_last_error(m.cosim);
    return 0;
  }
  return value;
}

unsigned int thrice_dpi_read_cop0(unsigned int index) {
  DpiModel& m = model();
  std::uint32_t value = 0;
  if (m.cosim == nullptr) return no_model(), 0;
  if (thrice_cosim_read_cop0(m.cosim, index, &value) != THRICE_COSIM_OK) {
    m.message = thrice_cosim_last_error(m.cosim);
    return 0;
  }
  return value;
}

int thrice_dpi_write_reg(unsigned int index, unsigned int value) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_write_reg(m.cosim, index, value));
}

int thrice_dpi_waive(const char* list) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_set_waivers(m.cosim, list));
}

int thrice_dpi_hilo_mode(unsigned int mode) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_set_hilo(m.cosim, mode));
}

int thrice_dpi_bus_window(unsigned int window) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_set_bus_window(m.cosim, window));
}

int thrice_dpi_time_unit(int exponent) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_set_time_unit(m.cosim, exponent));
}

int thrice_dpi_cop0_style(unsigned int style, unsigned int vector) {
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_set_cop0_style(m.cosim, style, vector));
}

int thrice_dpi_hilo_known_if(unsigned char valid, unsigned int hi, unsigned int lo) {
  if (valid == 0) return THRICE_COSIM_OK;
  DpiModel& m = model();
  if (m.cosim == nullptr) return no_model();
  return result(thrice_cosim_hilo_known(m.cosim, hi, lo));
}

const char* thrice_dpi_summary(void) {
  DpiModel& m = model();
  return m.cosim == nullptr ? "" : thrice_cosim_summary(m.cosim);
}

unsigned int thrice_dpi_image_word(unsigned int address) {
  const std::vector<std::uint8_t>& memory = model().reset_memory;
  const std::uint64_t a = address & ~3u;
  if (a + 4 > memory.size()) return 0;
  return thrice::load_be32(&memory[a]);
}

unsigned long long thrice_dpi_checked(void) { return model().checked; }

const char* thrice_dpi_message(void) { return model().message.c_str(); }

const char* thrice_dpi_report(void) {
  DpiModel& m = model();
  return m.cosim == nullptr ? "" : thrice_cosim_report(m.cosim);
}

}  // extern "C"
