#!/bin/sh
# Verilates pipe_tb.sv (the pipelined example core and its lock-step wiring
# through a shadow pipeline) against the kit installed under PREFIX,
# optimised as verilate.sh does, into obj_dir/Vpipe_tb. Further arguments
# go to verilator.
set -e
PREFIX=${PREFIX:-/opt/thrice}
HDL=$PREFIX/share/thrice/hdl
EXAMPLE=$PREFIX/share/thrice/examples/cosim
verilator --cc --exe --build -j 0 -O3 --top-module pipe_tb \
  -CFLAGS "-std=c++20 -I$PREFIX/include" -MAKEFLAGS OPT_FAST=-O2 \
  "$HDL/thrice_cosim_pkg.sv" "$EXAMPLE/pipe_core.sv" \
  "$EXAMPLE/pipe_tb.sv" "$EXAMPLE/pipe_main.cpp" \
  "$PREFIX/lib/libthrice_cosim.a" "$PREFIX/lib/libthrice_loader.a" "$PREFIX/lib/libthrice_machine.a" \
  "$@"
