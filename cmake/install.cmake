# What `cmake --install` puts under the prefix: the board, loader and
# co-simulation libraries with their public headers (and the co-simulation
# kit as a shared library too), the tool, the demo image and the test images
# under share/thrice/tests (each installed beside its build rules,
# cmake/image.cmake and cmake/test_images.cmake), the SystemVerilog DPI
# package and the
# example core with its testbench, a CMake package (find_package(thrice):
# thrice::machine, thrice::loader, thrice::cosim, thrice::cosim_shared) and
# thrice.pc for pkg-config.
#
# The libraries are installed as targets, whatever sources they are built
# from.

include(CMakePackageConfigHelpers)

set(THRICE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/thrice)

set_target_properties(thrice_machine PROPERTIES EXPORT_NAME machine)
set_target_properties(thrice_loader PROPERTIES EXPORT_NAME loader)
set_target_properties(thrice_cosim PROPERTIES EXPORT_NAME cosim)
set_target_properties(thrice_cosim_shared PROPERTIES EXPORT_NAME cosim_shared)

install(TARGETS thrice_machine thrice_loader thrice_cosim thrice_cosim_shared
  EXPORT thriceTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(dir machine loader cosim)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/include/thrice
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/cosim/dpi/thrice_cosim_pkg.sv
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/hdl)
# The example core and its testbench, as a starting point for one's own.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/hdl/core ${PROJECT_SOURCE_DIR}/hdl/tb
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/hdl/example)

# The lock-step wiring as a whole testbench around the example core, with
# the command that verilates it against this prefix.
install(FILES ${PROJECT_SOURCE_DIR}/examples/cosim/wiring_tb.sv ${PROJECT_SOURCE_DIR}/examples/cosim/wiring_main.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/examples/cosim)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/cosim/verilate.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/examples/cosim)
# The second wiring example: a pipelined core with no retirement port and
# its shadow pipeline.
install(FILES ${PROJECT_SOURCE_DIR}/examples/cosim/pipe_core.sv ${PROJECT_SOURCE_DIR}/examples/cosim/pipe_tb.sv
  ${PROJECT_SOURCE_DIR}/examples/cosim/pipe_main.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/examples/cosim)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/cosim/verilate_pipe.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/examples/cosim)
# The formal check: thrice-formal, and the reference, harness and example
# wrapper it reads from share/thrice/hdl/formal.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/hdl/formal/thrice-formal DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/hdl/formal/thrice_mips1_ref.sv ${PROJECT_SOURCE_DIR}/hdl/formal/thrice_formal_top.sv
  ${PROJECT_SOURCE_DIR}/hdl/formal/thrice_formal_cex.awk ${PROJECT_SOURCE_DIR}/hdl/formal/mips1_formal_wrapper.sv
  DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/hdl/formal)

install(EXPORT thriceTargets
  NAMESPACE thrice::
  DESTINATION ${THRICE_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/thriceConfig.cmake.in
  ${PROJECT_BINARY_DIR}/thriceConfig.cmake
  INSTALL_DESTINATION ${THRICE_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/thriceConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/thriceConfig.cmake ${PROJECT_BINARY_DIR}/thriceConfigVersion.cmake
  DESTINATION ${THRICE_CMAKE_DIR})

# The prefix relative to the .pc file, so that the tree works wherever it is
# installed (`cmake --install build --prefix DIR`).
file(RELATIVE_PATH THRICE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" THRICE_PC_TO_PREFIX "${THRICE_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/thrice.pc.in ${PROJECT_BINARY_DIR}/thrice.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/thrice.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
