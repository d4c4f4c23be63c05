// The trace writer on a short program of its own: the Status that an
// exception entry, MTC0 and RFE leave, and the symbols of branch and jump
// targets, as objdump labels them. The demo image's traces are checked by
// the tool's tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/asm.h"
#include "thrice/loader.h"
#include "thrice/machine.h"
#include "trace.h"

namespace thrice {
namespace {

using test::AsmTest;

constexpr std::uint32_t kMain = 0x100;

// main enables interrupts through MTC0 and raises SYSCALL; the handler at
// the vector returns past the SYSCALL with RFE in the delay slot of its
// jump; then main branches to a label inside itself and jumps back to its
// start, which no symbol but main covers.
constexpr const char* kHandler = R"(
  mfc0  $k0, $14
  addiu $k0, $k0, 4
  jr    $k0
  rfe
)";
constexpr const char* kProgram = R"(
main:
  ori   $t0, $zero, 1
  mtc0  $t0, $12
  syscall
  beq   $zero, $zero, inside
  nop
inside:
  j     main
  nop
  j     0x2000
  nop
)";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TraceTest : public AsmTest {};

TEST_F(TraceTest, StatusChangesAndBranchTargetsAreShown) {
  Machine machine;
  test::load_program(machine, kHandler, board::kExceptionVector);
  test::load_program(machine, kProgram, kMain);
  machine.set_pc(kMain);
  LoadedImage image;
  constexpr std::uint8_t kFunc = 2;
  image.symbols = {{"exception_entry", board::kExceptionVector, 16, kFunc, 1}, {"main", kMain, 28, kFunc, 1}};

  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  FdWriter out(null_fd, "trace");
  out.set_close_on_destroy(true);
  TraceWriter writer(out, 1, std::numeric_limits<std::uint64_t>::max(), image, machine);
  machine.run(RunLimits{10, nullptr}, &writer);
  EXPECT_EQ(lines_of(out.buffer()), (std::vector<std::string>{
      "         1 00000100 34080001  ori t0,zero,0x1               t0=00000001",
      "         2 00000104 40886000  mtc0 t0,c0_sr                 c0_sr=00000001",
      "         2 00000108 --------  exception Sys epc=00000108 cause=00000020 badvaddr=00000000 status=00000004",
      "         3 0000003c 401a7000  mfc0 k0,c0_epc                k0=00000108",
      "         4 00000040 275a0004  addiu k0,k0,4                 k0=0000010c",
      "         5 00000044 03400008  jr k0",
      "         6 00000048 42000010  rfe                           c0_sr=00000001",
      "         7 0000010c 10000001  beq zero,zero,114 <main+0x14>",
      "         8 00000110 00000000  sll zero,zero,0x0",
      "         9 00000114 08000040  j 100 <main>",
      "        10 00000118 00000000  sll zero,zero,0x0",
  }));
  // A target no symbol covers has no label.
  machine.set_pc(kMain + 0x1C);
  out.buffer().clear();
  machine.run(RunLimits{11, nullptr}, &writer);
  EXPECT_EQ(lines_of(out.buffer()), (std::vector<std::string>{"        11 0000011c 08000800  j 2000"}));
}

// Every load shows the address it read after the register it wrote: the
// effective address, or for LWR the start of its word, whose bytes up to
// the address it reads; a load into $0 shows the address alone, and a
// store its bytes as before.
TEST_F(TraceTest, LoadsShowTheAddressTheyRead) {
  constexpr const char* kLoads = R"(
    ori   $t0, $zero, 0x200
    sw    $t0, 4($t0)
    lw    $t1, 4($t0)
    lbu   $t2, 7($t0)
    lh    $zero, 6($t0)
    lwl   $t3, 5($t0)
    lwr   $t3, 6($t0)
  )";
  Machine machine;
  test::load_program(machine, kLoads, kMain);
  machine.set_pc(kMain);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  FdWriter out(null_fd, "trace");
  out.set_close_on_destroy(true);
  TraceWriter writer(out, 1, std::numeric_limits<std::uint64_t>::max(), LoadedImage{}, machine);
  machine.run(RunLimits{7, nullptr}, &writer);
  EXPECT_EQ(lines_of(out.buffer()), (std::vector<std::string>{
      "         1 00000100 34080200  ori t0,zero,0x200             t0=00000200",
      "         2 00000104 ad080004  sw t0,4(t0)                   [00000204]=00000200",
      "         3 00000108 8d090004  lw t1,4(t0)                   t1=00000200 from [00000204]",
      "         4 0000010c 910a0007  lbu t2,7(t0)                  t2=00000000 from [00000207]",
      "         5 00000110 85000006  lh zero,6(t0)                 from [00000206]",
      "         6 00000114 890b0005  lwl t3,5(t0)                  t3=00020000 from [00000205]",
      "         7 00000118 990b0006  lwr t3,6(t0)                  t3=00000002 from [00000204]",
  }));
}

}  // namespace
}  // namespace thrice

namespace thrice {
namespace {

// Exception codes without a name (the board raises none of them, a record
// from elsewhere may carry one) are shown by number; names are looked up
// under one convention: "" for a number without one.
TEST(ExceptionNames, UnknownCodesShowTheirNumber) {
  struct Case {
    unsigned code;
    std::string_view name;
    std::string label;
  };
  const Case cases[] = {{0, "Int", "Int"}, {12, "Ov", "Ov"}, {1, "", "1"}, {13, "", "13"}, {31, "", "31"}};
  for (const Case& c : cases) {
    const auto code = static_cast<ExcCode>(c.code);
    EXPECT_EQ(exc_name(code), c.name);
    EXPECT_EQ(exc_label(code), c.label);
    Event e;
    e.kind = Event::Kind::Exception;
    e.exc = code;
    EXPECT_NE(thrice::format_trace_line(e).find("  exception " + c.label + " epc="), std::string::npos)
        << thrice::format_trace_line(e);
  }
  EXPECT_FALSE(exc_from_name("").has_value());
}

}  // namespace
}  // namespace thrice
