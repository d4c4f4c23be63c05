# The example core with no model beside it, as on an FPGA:
# bin/thrice-core-run. It links only the loader (for the image's words),
# never the co-simulation library; included by hdl/CMakeLists.txt, which
# finds Verilator.
set(core_run ${CMAKE_BINARY_DIR}/bin/thrice-core-run)
set(core_run_dir ${CMAKE_CURRENT_BINARY_DIR}/verilated_free)
set(core_run_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/core/mips1_core_pkg.sv
  ${CMAKE_CURRENT_SOURCE_DIR}/core/mips1_core.sv
  ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_top.sv
  ${CMAKE_CURRENT_SOURCE_DIR}/tb/free_main.cpp)
set(core_run_cflags -CFLAGS -std=c++20 -CFLAGS -I${PROJECT_SOURCE_DIR}/loader/include
    -CFLAGS -I${PROJECT_SOURCE_DIR}/machine/include)
set(core_run_ldflags)
if(THRICE_SANITIZE)
  set(core_run_ldflags -LDFLAGS -fsanitize=address,undefined)
endif()

add_custom_command(
  OUTPUT ${core_run}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${core_run}
  COMMAND ${THRICE_VERILATOR} --cc --exe --build -j ${THRICE_VERILATOR_JOBS} -Wall
          --top-module free_top --Mdir ${core_run_dir} -o ${core_run}
          ${core_run_cflags} ${core_run_ldflags}
          ${core_run_sources}
          $<TARGET_FILE:thrice_loader> $<TARGET_FILE:thrice_machine>
  DEPENDS ${core_run_sources} thrice_loader thrice_machine
  COMMENT "Verilating the example core on its own"
  VERBATIM)
add_custom_target(thrice_core_run ALL DEPENDS ${core_run})
