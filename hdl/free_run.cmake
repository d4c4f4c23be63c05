# The example core with no model beside it, as on an FPGA:
# bin/thrice-core-run. It links only the loader (for the image's words),
# never the co-simulation library; included by hdl/CMakeLists.txt, which
# finds Verilator.
set(core_run ${CMAKE_BINARY_DIR}/bin/thrice-core-run)
thrice_verilated_program(${core_run}
  TOP free_top
  MDIR ${CMAKE_CURRENT_BINARY_DIR}/verilated_free
  SOURCES
    ${core_board_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_top.sv
    ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_main.cpp
  CFLAGS -std=c++20 -I${PROJECT_SOURCE_DIR}/loader/include -I${PROJECT_SOURCE_DIR}/machine/include
  LIBRARIES thrice_loader thrice_machine
  COMMENT "Verilating the example core on its own")
add_custom_target(thrice_core_run ALL DEPENDS ${core_run})
