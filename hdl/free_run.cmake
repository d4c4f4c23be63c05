# The example core with no model beside it, as on an FPGA:
# bin/thrice-core-run. It links only the loader (for the image's words),
# never the co-simulation library; included by hdl/CMakeLists.txt, which
# finds Verilator.
# In both builds of the core, as bin/thrice-core-sim (core_builds).
set(core_runs)
foreach(build ${core_builds})
  set(core_run ${CMAKE_BINARY_DIR}/bin/thrice-core-run${core_build_suffix_${build}})
  thrice_verilated_program(${core_run}
    TOP free_top
    MDIR ${CMAKE_CURRENT_BINARY_DIR}/verilated_free${core_build_suffix_${build}}
    SOURCES
      ${core_board_sources}
      ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_top.sv
      ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_main.cpp
    HEADERS ${core_board_headers}
    OPTIONS ${core_build_options_${build}}
    CFLAGS -std=c++20 -I${PROJECT_SOURCE_DIR}/loader/include -I${PROJECT_SOURCE_DIR}/machine/include
           ${core_build_cflags_${build}}
    LIBRARIES thrice_loader thrice_machine
    COMMENT "Verilating the example core on its own (${build})")
  list(APPEND core_runs ${core_run})
endforeach()
add_custom_target(thrice_core_run ALL DEPENDS ${core_runs})
