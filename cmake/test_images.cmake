# Builds the self-checking test images of images/ into
# ${CMAKE_BINARY_DIR}/bin/tests/NAME.elf: each is one assembly source,
# assembled by the GNU assembler for a big-endian R3000 with absolute
# addressing, linked by images/image.ld, and sealed like the demo image
# (header flags exactly 0x00000001). They are installed under
# share/thrice/tests/, with their sources under share/thrice/tests/src/.
#
# Included after cmake/image.cmake, whose seal program it reuses.

find_program(THRICE_MIPS_AS mips-linux-gnu-as)
find_program(THRICE_MIPS_LD mips-linux-gnu-ld)
if(NOT THRICE_MIPS_AS OR NOT THRICE_MIPS_LD)
  message(FATAL_ERROR
    "mips-linux-gnu-as and -ld not found; they build the test images. Install them with\n"
    "  sudo apt-get install binutils-mips-linux-gnu")
endif()

set(test_image_names alu branch memory exceptions cop0 interrupts)
set(test_image_source_dir ${PROJECT_SOURCE_DIR}/images)
set(test_image_work_dir ${CMAKE_BINARY_DIR}/test_images)
set(test_image_dir ${CMAKE_BINARY_DIR}/bin/tests)
file(MAKE_DIRECTORY ${test_image_work_dir} ${test_image_dir})

set(test_image_files)
foreach(name ${test_image_names})
  set(source ${test_image_source_dir}/${name}.s)
  set(object ${test_image_work_dir}/${name}.o)
  set(linked ${test_image_work_dir}/${name}.linked.elf)
  set(image ${test_image_dir}/${name}.elf)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${THRICE_MIPS_AS} -EB -march=r3000 -mabi=32 -non_shared -G0
            -I ${test_image_source_dir} -o ${object} ${source}
    DEPENDS ${source} ${test_image_source_dir}/common.inc ${test_image_source_dir}/board_map.inc
    COMMENT "Assembling test image ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${THRICE_MIPS_LD} -EB -N --build-id=none --fatal-warnings
            -T ${test_image_source_dir}/image.ld -o ${linked} ${object}
    COMMAND $<TARGET_FILE:thrice_image_seal> ${linked} ${image}
    DEPENDS ${object} ${test_image_source_dir}/image.ld thrice_image_seal
    BYPRODUCTS ${linked}
    COMMENT "Linking test image ${name}"
    VERBATIM)
  list(APPEND test_image_files ${image})
endforeach()

add_custom_target(thrice_test_images ALL DEPENDS ${test_image_files})

install(FILES ${test_image_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/tests)
# Their sources, the shared include and the linker script, as a start for
# images of one's own.
set(test_image_sources ${test_image_source_dir}/common.inc ${test_image_source_dir}/board_map.inc
  ${test_image_source_dir}/image.ld)
foreach(name ${test_image_names})
  list(APPEND test_image_sources ${test_image_source_dir}/${name}.s)
endforeach()
install(FILES ${test_image_sources} DESTINATION ${CMAKE_INSTALL_DATADIR}/thrice/tests/src)
