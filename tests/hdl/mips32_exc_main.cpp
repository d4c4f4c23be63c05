// Runs mips32_exc_tb under Verilator: `Vmips32_exc_tb +image=FILE +lines=N +shared=0|1`.
// Exit status 0 when the N lines came with no difference, 1 at a difference (the
// kit's report is on stderr) or when the run ends otherwise.
#include <cstdio>
#include <memory>

#include "Vmips32_exc_tb.h"
#include "thrice/cosim_dpi.h"
#include "verilated.h"

int main(int argc, char** argv) {
  auto context = std::make_unique<VerilatedContext>();
  context->commandArgs(argc, argv);
  // $fatal ends the simulation here rather than aborting the process.
  context->fatalOnError(false);
  auto top = std::make_unique<Vmips32_exc_tb>(context.get());
  top->rst = 1;
  top->clk = 0;
  top->eval();
  for (unsigned long long cycle = 0; !context->gotFinish(); ++cycle) {
    if (cycle == 1) top->rst = 0;
    context->timeInc(1);
    top->clk = 1;
    top->eval();
    context->timeInc(1);
    top->clk = 0;
    top->eval();
  }
  top->final();
  // The kit's message stays set after a difference, an error or the
  // watchdog; "" means every check passed.
  const bool differed = thrice_dpi_message()[0] != '\0';
  std::fprintf(stderr, "%s%llu events checked%s\n", thrice_dpi_summary(), thrice_dpi_checked(),
               differed ? ", stopped at a difference" : "");
  return differed ? 1 : 0;
}
