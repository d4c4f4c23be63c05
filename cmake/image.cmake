# Builds the MIPS-I demo image ${CMAKE_BINARY_DIR}/bin/thrice.elf from boot/,
# render/ and demo/ with the Debian cross compiler, and beside it the debug
# file bin/thrice.debug for gdb.
#
# The project's CXX is the host compiler, so the image is not a CMake target
# language: every step is a custom command. Steps: compile each source, link
# with boot/image.ld, seal the ELF header flags (host_tools/image_seal.cpp), check
# the result with `thrice check`, then print the image's size and SHA-256.
#
# The same file, run as `cmake -DIMAGE=FILE -P image.cmake`, is that last
# step.

if(CMAKE_SCRIPT_MODE_FILE)
  file(SIZE "${IMAGE}" image_size)
  file(SHA256 "${IMAGE}" image_sha256)
  message(STATUS "thrice.elf: ${image_size} bytes, sha256 ${image_sha256}")
  return()
endif()

find_program(THRICE_MIPS_CXX mips-linux-gnu-g++)
if(NOT THRICE_MIPS_CXX)
  message(FATAL_ERROR
    "mips-linux-gnu-g++ not found; it builds the demo image. Install it with\n"
    "  sudo apt-get install g++-mips-linux-gnu binutils-mips-linux-gnu\n"
    "or configure with -DTHRICE_BUILD_IMAGE=OFF.")
endif()

set(image_source_dir ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH image_source_dir)
# Without its trailing slash, so that the prefix map below turns every path
# under it, the headers' included, into "./PATH".
string(REGEX REPLACE "/$" "" image_source_dir "${image_source_dir}")
set(image_work_dir ${CMAKE_BINARY_DIR}/image)
set(image_file ${CMAKE_BINARY_DIR}/bin/thrice.elf)
file(MAKE_DIRECTORY ${image_work_dir})

# Big-endian MIPS-I, no floating point, absolute addressing (no PIC, no
# gp-relative data), freestanding: no library of any kind is linked.
set(image_target_flags
  -EB -march=r3000 -mfp32 -msoft-float -mno-abicalls -fno-pic -G0)
set(image_cxx_flags
  ${image_target_flags}
  -std=c++20 -O2 -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-ident
  # The image divides by nothing but nonzero constants (today by nothing at
  # all), so no trap for a zero divisor is wanted.
  -mno-check-zero-division
  # Address 0 and the ports below 4 KiB are ordinary addresses on this board.
  -fno-delete-null-pointer-checks --param=min-pagesize=0
  # The R3000 has no vector unit: the vectoriser would pack neighbouring
  # halfword stores of digit pairs into word stores, paying a shift and an
  # or for each pair that one halfword store writes as it is.
  -fno-tree-slp-vectorize
  -Wall -Wextra -Wpedantic)
set(image_asm_flags
  ${image_target_flags}
  # The assembler constants of start.S stay out of the symbol table.
  -Wa,--strip-local-absolute)
set(image_common_flags
  -I${image_source_dir}
  # No build path reaches the image: two builds give the same bytes.
  -ffile-prefix-map=${image_source_dir}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

# start.S comes first; the linker script places its section at address 0
# regardless, but the order of the rest follows this list.
set(image_sources
  boot/start.S
  boot/msg_port.S
  boot/ports.cpp
  render/number_line.cpp
  demo/main.cpp)

# The debug file is a second build of the same sources with the same flags
# and -g: GCC generates the same code with and without -g, and the frame
# information of the assembly goes to .debug_frame. Its loaded bytes are the
# image's (a test compares them), and the image file itself stays as it is.
set(image_debug_flags -g)
set(image_debug_asm_flags -g -DIMAGE_DEBUG_FILE)

set(image_objects)
set(image_debug_objects)
foreach(source ${image_sources})
  string(REPLACE "/" "_" object_name ${source})
  if(source MATCHES "\\.S$")
    set(flags ${image_asm_flags})
    set(debug_flags ${image_debug_asm_flags})
  else()
    set(flags ${image_cxx_flags})
    set(debug_flags ${image_debug_flags})
  endif()
  foreach(variant image debug)
    if(variant STREQUAL "image")
      set(object ${image_work_dir}/${object_name}.o)
      set(extra_flags)
      set(what "image source")
    else()
      set(object ${image_work_dir}/${object_name}.debug.o)
      set(extra_flags ${debug_flags})
      set(what "image source with debug information")
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${THRICE_MIPS_CXX} ${flags} ${extra_flags} ${image_common_flags}
              -MD -MF ${object}.d -c ${image_source_dir}/${source} -o ${object}
      DEPENDS ${image_source_dir}/${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${what} ${source}"
      VERBATIM)
    if(variant STREQUAL "image")
      list(APPEND image_objects ${object})
    else()
      list(APPEND image_debug_objects ${object})
    endif()
  endforeach()
endforeach()

set(image_linker_script ${image_source_dir}/boot/image.ld)
set(image_linked ${image_work_dir}/thrice.linked.elf)
set(image_sealed ${image_work_dir}/thrice.sealed.elf)

set(image_link_flags
  -EB -nostdlib -static
  # Segments packed at their link addresses instead of 64 KiB pages.
  -Wl,-n -Wl,--build-id=none -Wl,--fatal-warnings
  -Wl,-T,${image_linker_script})

add_custom_command(
  OUTPUT ${image_linked}
  COMMAND ${THRICE_MIPS_CXX} ${image_link_flags} ${image_objects} -o ${image_linked}
  DEPENDS ${image_objects} ${image_linker_script}
  COMMENT "Linking the image"
  VERBATIM)

set(image_debug_linked ${image_work_dir}/thrice.debug.linked.elf)
set(image_debug_file ${CMAKE_BINARY_DIR}/bin/thrice.debug)
add_custom_command(
  OUTPUT ${image_debug_linked}
  COMMAND ${THRICE_MIPS_CXX} ${image_link_flags} ${image_debug_objects} -o ${image_debug_linked}
  DEPENDS ${image_debug_objects} ${image_linker_script}
  COMMENT "Linking the image's debug file"
  VERBATIM)

# Host program for the post-link step; build-internal, never installed.
add_executable(thrice_image_seal ${PROJECT_SOURCE_DIR}/host_tools/image_seal.cpp)
target_link_libraries(thrice_image_seal PRIVATE thrice_loader)
set_target_properties(thrice_image_seal PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${image_work_dir})

# The seal, then a check of the sealed image with the project's own tool
# (cli/ is added before this file is included).
set(image_post_link
  COMMAND $<TARGET_FILE:thrice_image_seal> ${image_linked} ${image_sealed}
  COMMAND $<TARGET_FILE:thrice> check ${image_sealed})
set(image_post_link_depends thrice_image_seal thrice)

# Only a sealed and checked image reaches bin/.
add_custom_command(
  OUTPUT ${image_file}
  ${image_post_link}
  COMMAND ${CMAKE_COMMAND} -E copy ${image_sealed} ${image_file}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${image_file} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${image_linked} ${image_post_link_depends}
  BYPRODUCTS ${image_sealed}
  COMMENT "Sealing the image"
  VERBATIM)

# The debug file gets the image's header flags too, so gdb reads both alike.
add_custom_command(
  OUTPUT ${image_debug_file}
  COMMAND $<TARGET_FILE:thrice_image_seal> ${image_debug_linked} ${image_debug_file}
  DEPENDS ${image_debug_linked} thrice_image_seal
  COMMENT "Sealing the image's debug file"
  VERBATIM)

add_custom_target(thrice_image ALL DEPENDS ${image_file} ${image_debug_file})

# The debug file beside it, for gdb: the same loaded bytes with debug information.
install(FILES ${image_file} ${image_debug_file} DESTINATION share/thrice)
