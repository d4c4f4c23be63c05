#!/bin/sh
# Verilates wiring_tb.sv (the example core and the lock-step wiring) against
# the kit installed under PREFIX, optimised (-O3 for Verilator's own
# passes, OPT_FAST=-O2 for the generated C++, which Verilator otherwise
# compiles with -Os), into obj_dir/Vwiring_tb. Further arguments go to
# verilator.
set -e
PREFIX=${PREFIX:-/opt/thrice}
HDL=$PREFIX/share/thrice/hdl
EXAMPLE=$PREFIX/share/thrice/examples/cosim
verilator --cc --exe --build -j 0 -O3 --top-module wiring_tb \
  -CFLAGS "-std=c++20 -I$PREFIX/include" -MAKEFLAGS OPT_FAST=-O2 \
  "$HDL/thrice_cosim_pkg.sv" \
  "$HDL/example/core/mips1_core_pkg.sv" "$HDL/example/core/mips1_core.sv" \
  "$EXAMPLE/wiring_tb.sv" "$EXAMPLE/wiring_main.cpp" \
  "$PREFIX/lib/libthrice_cosim.a" "$PREFIX/lib/libthrice_loader.a" "$PREFIX/lib/libthrice_machine.a" \
  "$@"
