# The board on iCE40 FPGAs (hdl/fpga): the check that yosys reads every
# synthesisable file, the Verilator model of the FPGA top on a
# pseudo-terminal (bin/thrice-fpga-sim, and bin/thrice-fpga-sim-hx8k with
# the HX8K build's map and multiplier), the tests that load images into it
# over the serial line, and the bitstream targets fpga-up5k and fpga-hx8k
# (scripts/fpga.sh; not part of `all`, since place and route takes
# minutes). Included by hdl/CMakeLists.txt.
find_program(THRICE_YOSYS yosys REQUIRED)
set(fpga_dir ${CMAKE_CURRENT_SOURCE_DIR}/fpga)

# The board without its pins: the core, its memory, the serial ports and
# the boot loader, in the order yosys reads them. Every file yosys
# synthesises is these and the tops.
set(fpga_board_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/core/mips1_core_pkg.sv
  ${CMAKE_CURRENT_SOURCE_DIR}/core/mips1_core.sv
  ${CMAKE_CURRENT_SOURCE_DIR}/tb/board_map_pkg.sv
  ${fpga_dir}/uart_tx.sv
  ${fpga_dir}/uart_rx.sv
  ${fpga_dir}/byte_fifo.sv
  ${fpga_dir}/port_uart.sv
  ${fpga_dir}/fpga_ram.sv
  ${fpga_dir}/boot_loader.sv
  ${fpga_dir}/thrice_fpga.sv)
set(fpga_sources
  ${fpga_board_sources}
  ${fpga_dir}/board_reset.sv
  ${fpga_dir}/up5k_top.sv
  ${fpga_dir}/hx8k_top.sv
  ${fpga_dir}/core_alone.sv)

# The simulated serial line: this many clocks a bit (a real board's are
# clock / baud, 104 at 12 MHz and 115200 baud).
set(THRICE_FPGA_SIM_CLKS_PER_BIT 16)
set(fpga_sim_sources ${fpga_board_sources} ${fpga_dir}/sim/fpga_sim_main.cpp)
# The tops leave the core's record outputs (the kit's) unconnected.
set(fpga_sim_lint -Wno-PINMISSING)
set(fpga_sim ${CMAKE_BINARY_DIR}/bin/thrice-fpga-sim)
thrice_verilated_program(${fpga_sim}
  TOP thrice_fpga
  MDIR ${CMAKE_CURRENT_BINARY_DIR}/verilated_fpga
  SOURCES ${fpga_sim_sources}
  OPTIONS -O3 -MAKEFLAGS OPT_FAST=-O2 -GCLKS_PER_BIT=${THRICE_FPGA_SIM_CLKS_PER_BIT} ${fpga_sim_lint}
  CFLAGS -std=c++20 -DTHRICE_FPGA_CLKS_PER_BIT=${THRICE_FPGA_SIM_CLKS_PER_BIT}
  COMMENT "Verilating the FPGA top (UP5K map)")
set(fpga_sim_hx8k ${CMAKE_BINARY_DIR}/bin/thrice-fpga-sim-hx8k)
thrice_verilated_program(${fpga_sim_hx8k}
  TOP thrice_fpga
  MDIR ${CMAKE_CURRENT_BINARY_DIR}/verilated_fpga_hx8k
  SOURCES ${fpga_sim_sources}
  OPTIONS -O3 -MAKEFLAGS OPT_FAST=-O2 -GCLKS_PER_BIT=${THRICE_FPGA_SIM_CLKS_PER_BIT} ${fpga_sim_lint}
          -GLOW_BYTES=8192 -GHIGH_BYTES=4096 "-GSERIAL_MULTIPLY=1'b1"
  CFLAGS -std=c++20 -DTHRICE_FPGA_CLKS_PER_BIT=${THRICE_FPGA_SIM_CLKS_PER_BIT}
  COMMENT "Verilating the FPGA top (HX8K map)")
# The HX8K build's serial multiplier, lock-stepped with the board.
set(core_sim_serial_multiply ${CMAKE_BINARY_DIR}/bin/thrice-core-sim-serial-multiply)
thrice_verilated_program(${core_sim_serial_multiply}
  TOP tb_top
  MDIR ${CMAKE_CURRENT_BINARY_DIR}/verilated_serial_multiply
  SOURCES ${core_sim_sources}
  HEADERS ${core_board_headers}
  OPTIONS -O3 -MAKEFLAGS OPT_FAST=-O2 "-GSERIAL_MULTIPLY=1'b1"
  CFLAGS -std=c++20 -I${PROJECT_SOURCE_DIR}/cosim/include -DTHRICE_CORE_LOAD_DELAY=0
  LIBRARIES thrice_cosim thrice_loader thrice_machine
  COMMENT "Verilating the example core (serial multiply)")
add_custom_target(thrice_fpga_sim ALL DEPENDS ${fpga_sim} ${fpga_sim_hx8k} ${core_sim_serial_multiply})

# The bitstreams: build/fpga/up5k.bin and hx8k.bin, installed with the kit
# when they were built.
foreach(board up5k hx8k)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/fpga/${board}.bin
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fpga.sh ${board} ${CMAKE_BINARY_DIR}/fpga
    DEPENDS ${fpga_sources} ${fpga_dir}/up5k_icebreaker.pcf ${fpga_dir}/hx8k_breakout.pcf
            ${PROJECT_SOURCE_DIR}/scripts/fpga.sh
    COMMENT "Building the ${board} bitstream (yosys, nextpnr-ice40, icetime, icepack)"
    VERBATIM)
  add_custom_target(fpga-${board} DEPENDS ${CMAKE_BINARY_DIR}/fpga/${board}.bin)
  install(FILES ${CMAKE_BINARY_DIR}/fpga/${board}.bin DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/fpga OPTIONAL)
endforeach()
add_custom_target(fpga DEPENDS fpga-up5k fpga-hx8k)

if(THRICE_BUILD_TESTS)
  enable_testing()
  string(JOIN " " fpga_source_list ${fpga_sources})
  # yosys reads every synthesisable file, whole, for each top (a warning is
  # an error: an implicitly declared name is a misread file).
  foreach(top mips1_core up5k_top hx8k_top core_alone)
    add_test(NAME hdl_yosys_reads_${top}
             COMMAND ${THRICE_YOSYS} -q -e ".*"
                     -p "read_verilog -sv ${fpga_source_list}; hierarchy -check -top ${top}; proc")
  endforeach()
  add_test(NAME hdl_yosys_reads_mips1_core_sync_regfile
           COMMAND ${THRICE_YOSYS} -q -e ".*"
                   -p "read_verilog -sv ${fpga_source_list}; chparam -set SYNC_REGFILE 1 -set SERIAL_MULTIPLY 1 mips1_core; hierarchy -check -top mips1_core; proc")
  # The serial multiplier in lock-step: the demo image and the image of
  # every arithmetic instruction.
  add_test(NAME hdl_core_serial_multiply_lock_steps
           COMMAND /bin/sh -c "$0 $1/thrice.elf 2000 && $0 $1/tests/alu.elf 1"
                   ${core_sim_serial_multiply} ${CMAKE_BINARY_DIR}/bin)
  # Each image loaded over the simulated serial line and its stream checked.
  add_test(NAME fpga_serial_board
           COMMAND ${fpga_dir}/sim/serial_board_test.sh ${fpga_sim} ${CMAKE_BINARY_DIR}/bin/thrice
                   ${CMAKE_BINARY_DIR}/bin all)
  add_test(NAME fpga_serial_board_hx8k
           COMMAND ${fpga_dir}/sim/serial_board_test.sh ${fpga_sim_hx8k} ${CMAKE_BINARY_DIR}/bin/thrice
                   ${CMAKE_BINARY_DIR}/bin hx8k)
endif()
