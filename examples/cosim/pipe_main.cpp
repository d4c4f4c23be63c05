// Runs pipe_tb under Verilator: `Vpipe_tb +image=FILE +lines=N [+fault=K]`.
// Exit status 0 when the N lines came with no difference (the waivers the
// kit applied, if any, are printed), 1 at a difference (the kit's report is
// on stderr) or when the run ends otherwise.
#include <cstdio>
#include <memory>

#include "Vpipe_tb.h"
#include "thrice/cosim_dpi.h"
#include "verilated.h"

int main(int argc, char** argv) {
  auto context = std::make_unique<VerilatedContext>();
  context->commandArgs(argc, argv);
  // $fatal ends the simulation here rather than aborting the process.
  context->fatalOnError(false);
  auto top = std::make_unique<Vpipe_tb>(context.get());
  top->rst = 1;
  top->clk = 0;
  top->eval();
  unsigned long long cycle = 0;
  for (; !context->gotFinish(); ++cycle) {
    if (cycle == 1) top->rst = 0;
    context->timeInc(1);
    top->clk = 1;
    top->eval();
    context->timeInc(1);
    top->clk = 0;
    top->eval();
  }
  top->final();
  const bool differed = thrice_dpi_message()[0] != '\0';
  std::fprintf(stderr, "%s%llu events checked in %llu cycles%s\n", thrice_dpi_summary(), thrice_dpi_checked(), cycle,
               differed ? ", stopped at a difference" : "");
  return differed ? 1 : 0;
}
