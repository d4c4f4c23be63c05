// The C side of the DPI-C package, called as a simulator calls it: one
// model per process, results 0 (match), 1 (mismatch) or an error code, and
// the message of the last one.
#include <gtest/gtest.h>

#include <string>

#include "support/paths.h"
#include "thrice/cosim.h"
#include "thrice/cosim_dpi.h"

namespace {

class Dpi : public ::testing::Test {
 protected:
  void TearDown() override { thrice_dpi_close(); }
};

TEST_F(Dpi, CallsBeforeOpenAndABadImageAreErrorsWithMessages) {
  struct Case {
    const char* name;
    int (*call)();
  };
  const Case cases[] = {
      {"retire", [] { return thrice_dpi_retire(0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"exception", [] { return thrice_dpi_exception(0, 0, 0, 0, 0); }},
      {"interrupt", [] { return thrice_dpi_raise_interrupt(); }},
      {"retire_if", [] { return thrice_dpi_retire_if(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"retire_v3_if", [] { return thrice_dpi_retire_v3_if(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"retire_v4_if",
       [] { return thrice_dpi_retire_v4_if(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"exception_v3_if", [] { return thrice_dpi_exception_v3_if(1, 0, 0, 0, 0, 0, 0, 0, 0); }},
      {"clock", [] { return thrice_dpi_clock(0); }},
      {"bus store", [] { return thrice_dpi_bus_store_if(1, 0xFF0, 1, 0); }},
      {"finish", [] { return thrice_dpi_finish(); }},
      {"write_reg", [] { return thrice_dpi_write_reg(1, 0); }},
      {"waive", [] { return thrice_dpi_waive("mult:hi"); }},
      {"hilo_mode", [] { return thrice_dpi_hilo_mode(1); }},
      {"hilo_known_if", [] { return thrice_dpi_hilo_known_if(1, 0, 0); }},
      {"bus_window", [] { return thrice_dpi_bus_window(2); }},
      {"time_unit", [] { return thrice_dpi_time_unit(-9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), THRICE_COSIM_E_ARGUMENT);
    EXPECT_STREQ(thrice_dpi_message(), "thrice_dpi_open has not loaded an image");
  }
  EXPECT_EQ(thrice_dpi_open("missing.elf", 0), THRICE_COSIM_E_IMAGE);
  EXPECT_STREQ(thrice_dpi_message(), "missing.elf: cannot open: No such file or directory");
  EXPECT_EQ(thrice_dpi_image_word(0), 0u);
}

TEST_F(Dpi, ChecksRecordsAgainstTheOpenedImage) {
  ASSERT_EQ(thrice_dpi_open(thrice::test::image_path().c_str(), 0), 0) << thrice_dpi_message();
  // The demo image starts `or gp,zero,zero; ori sp,zero,0xfff0`.
  EXPECT_EQ(thrice_dpi_image_word(0), 0x0000e025u);
  EXPECT_EQ(thrice_dpi_image_word(5), 0x341dfff0u);  // the word that holds the address
  EXPECT_EQ(thrice_dpi_image_word(0xFF0), 0u);       // the message port's word is not memory
  EXPECT_EQ(thrice_dpi_image_word(0xFFFF0), 0u);

  EXPECT_EQ(thrice_dpi_retire(0, 0x0000e025, 28, 0, 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_STREQ(thrice_dpi_message(), "");
  EXPECT_EQ(thrice_dpi_retire(4, 0x341dfff0, 29, 0xfff4, 0, 0, 0, 0, 0), 1);
  EXPECT_STREQ(thrice_dpi_message(),
               "count 2 pc 00000004 insn 341dfff0 (ori sp,zero,0xfff0): sp: expected 0000fff0, found 0000fff4");
  EXPECT_EQ(thrice_dpi_checked(), 2u);
  // Interrupts are off from reset: the request waits, and the next check is
  // of a retirement.
  EXPECT_EQ(thrice_dpi_raise_interrupt(), 0);
  EXPECT_EQ(thrice_dpi_exception(8, 0, 8, 0, 0), 1);
  EXPECT_NE(std::string(thrice_dpi_message()).find(": event: expected retirement, found exception Int at 00000008"),
            std::string::npos)
      << thrice_dpi_message();

  // Opening again starts over.
  ASSERT_EQ(thrice_dpi_open(thrice::test::image_path().c_str(), 0), 0);
  EXPECT_EQ(thrice_dpi_checked(), 0u);
  EXPECT_EQ(thrice_dpi_retire(0, 0x0000e025, 28, 0, 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
}

// The version 2 calls: a record without its valid bit steps nothing; the
// first failure's message stays while later calls succeed; the model's
// registers read back, an index out of range gives 0 and a message.
TEST_F(Dpi, ValidBitsStickyMessagesAndRegisterReads) {
  ASSERT_EQ(thrice_dpi_setup(thrice::test::image_path().c_str(), 0, THRICE_COSIM_DRIVES_ALL, 0, 0, 100), 0)
      << thrice_dpi_message();
  EXPECT_STREQ(thrice_dpi_message(), "");
  // Nothing retired in these cycles: the model does not move.
  for (int cycle = 0; cycle < 3; ++cycle) {
    EXPECT_EQ(thrice_dpi_clock(10 * cycle), 0);
    EXPECT_EQ(thrice_dpi_retire_if(0, 4, 0xdead, 1, 5, 6, 7, 8, 9, 1, 12, 0, 4, 0, 0), 0);
    EXPECT_EQ(thrice_dpi_exception_if(0, 4, 12, 0, 0, 0, 0), 0);
    EXPECT_EQ(thrice_dpi_bus_store_if(0, 0xFF0, 1, 0), 0);
  }
  EXPECT_EQ(thrice_dpi_checked(), 0u);
  EXPECT_EQ(thrice_dpi_read_reg(THRICE_COSIM_REG_PC), 0u);
  EXPECT_EQ(thrice_dpi_retire_if(1, 0, 0x0000e025, 1, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_read_reg(THRICE_COSIM_REG_PC), 4u);
  EXPECT_EQ(thrice_dpi_retire_if(1, 4, 0x341dfff0, 1, 29, 0xfff0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0)
      << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_read_reg(29), 0xfff0u);
  EXPECT_EQ(thrice_dpi_read_cop0(15), 0x200u);  // PRId
  // A Status that differs, then a call that succeeds: the message stays.
  EXPECT_EQ(thrice_dpi_retire_if(1, 8, 0x3c080000, 1, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0), 1);
  const std::string message = thrice_dpi_message();
  EXPECT_EQ(message.substr(message.find(": ")), ": c0_sr.IEc: expected 0, found 1");
  EXPECT_EQ(std::string(thrice_dpi_report()).substr(0, message.size() + 1), message + "\n");
  EXPECT_EQ(thrice_dpi_clock(40), 0);
  EXPECT_EQ(thrice_dpi_message(), message);
  EXPECT_EQ(thrice_dpi_read_reg(35), 0u);
  EXPECT_STREQ(thrice_dpi_message(), "no register 35");
  EXPECT_EQ(thrice_dpi_read_cop0(32), 0u);
  EXPECT_STREQ(thrice_dpi_message(), "no cop0 register 32");
}

// The relaxations through DPI-C: a register written into the model is
// what the next record is compared with; a waiver is named in the summary;
// HI/LO reported late; the unit in the report.
TEST_F(Dpi, WritesRegistersAndTakesTheRelaxations) {
  ASSERT_EQ(thrice_dpi_setup(thrice::test::image_path().c_str(), 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_waive("nand:gpr"), THRICE_COSIM_E_ARGUMENT);
  EXPECT_STREQ(thrice_dpi_message(), "waiver \"nand:gpr\": no instruction class \"nand\" (a mnemonic, div-by-zero or "
                                     "div-overflow)");
  ASSERT_EQ(thrice_dpi_setup(thrice::test::image_path().c_str(), 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_waive("ori:gpr"), 0);
  EXPECT_EQ(thrice_dpi_hilo_mode(THRICE_COSIM_HILO_LATE), 0);
  EXPECT_EQ(thrice_dpi_time_unit(-9), 0);
  // `or gp,zero,zero`, with the core's gp written into the model first.
  EXPECT_EQ(thrice_dpi_write_reg(3, 0x1234), 0);
  EXPECT_EQ(thrice_dpi_read_reg(3), 0x1234u);
  EXPECT_EQ(thrice_dpi_write_reg(35, 0), THRICE_COSIM_E_ARGUMENT);
  ASSERT_EQ(thrice_dpi_setup(thrice::test::image_path().c_str(), 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_waive("ori:gpr"), 0);
  EXPECT_EQ(thrice_dpi_time_unit(-9), 0);
  EXPECT_EQ(thrice_dpi_clock(78), 0);
  EXPECT_EQ(thrice_dpi_retire(0, 0x0000e025, 28, 0, 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  // The ori's sp differs, waived: the model takes 0xfff4 and goes on.
  EXPECT_EQ(thrice_dpi_retire(4, 0x341dfff0, 29, 0xfff4, 0, 0, 0, 0, 0), 0) << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_read_reg(29), 0xfff4u);
  EXPECT_STREQ(thrice_dpi_summary(), "waived ori:gpr at 1 retirement, first at count 2 pc 00000004 insn 341dfff0 (ori "
                                     "sp,zero,0xfff0): sp: model 0000fff0, core 0000fff4\n");
  EXPECT_EQ(thrice_dpi_retire(0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_NE(std::string(thrice_dpi_report()).find("at simulation time 78 ns, cycle 1\n  waived ori:gpr at 1"),
            std::string::npos)
      << thrice_dpi_report();
  EXPECT_EQ(thrice_dpi_hilo_known_if(0, 0, 0), 0);
  EXPECT_EQ(thrice_dpi_hilo_known_if(1, 0, 0), THRICE_COSIM_E_ARGUMENT);
}

// Versions 3 and 4 of the records: the next pc, the operands and the
// victim's writes are compared when the call carries them; the version 3
// call has no operands; the setup takes the load-delay option.
TEST_F(Dpi, NewerRecordsAndOptions) {
  const std::string image = thrice::test::image_path();
  constexpr unsigned drives = THRICE_COSIM_DRIVES_ALL & ~THRICE_COSIM_DRIVES_BUS;
  EXPECT_EQ(thrice_dpi_setup(image.c_str(), 0, drives, 0x80, 0, 0), THRICE_COSIM_E_ARGUMENT);
  EXPECT_STREQ(thrice_dpi_message(), "config options has unknown bits 00000080");
  ASSERT_EQ(thrice_dpi_setup(image.c_str(), 0, drives, THRICE_COSIM_LOAD_DELAY | THRICE_COSIM_STOP_AT_HAZARD, 0, 0),
            0)
      << thrice_dpi_message();
  EXPECT_STREQ(thrice_dpi_message(), "note: the core does not drive port stores on the bus; not compared");
  // or gp,zero,zero; ori sp,zero,0xfff0; lui t0,0x0.
  EXPECT_EQ(thrice_dpi_retire_v4_if(1, 0, 0x0000e025, 4, 1, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0)
      << thrice_dpi_message();
  // Version 3's call: an operand it would get wrong is not there.
  EXPECT_EQ(thrice_dpi_retire_v3_if(1, 4, 0x341dfff0, 8, 1, 29, 0xfff0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0)
      << thrice_dpi_message();
  EXPECT_EQ(thrice_dpi_retire_v4_if(1, 8, 0x3c080000, 0x10, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_STREQ(thrice_dpi_message(),
               "count 3 pc 00000008 insn 3c080000 (lui t0,0x0): next pc: expected 0000000c, found 00000010");

  ASSERT_EQ(thrice_dpi_setup(image.c_str(), 0, drives, 0, 0, 0), 0);
  EXPECT_EQ(thrice_dpi_exception_v3_if(0, 0, 0, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(thrice_dpi_checked(), 0u);
  EXPECT_EQ(thrice_dpi_retire_v4_if(1, 0, 0x0000e025, 4, 1, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0), 1);
  EXPECT_STREQ(thrice_dpi_message(),
               "count 1 pc 00000000 insn 0000e025 (or gp,zero,zero): rt (zero) as read: expected 00000000, found "
               "00000005");
}

}  // namespace
