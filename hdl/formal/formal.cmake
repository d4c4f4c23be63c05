# The formal check of the example core (hdl/formal/thrice-formal with
# yosys, ABC and cvc4, which scripts/deps.sh installs): every check to its
# depth, the planted faults each caught by the check the table names, and
# the driver's handling of bad arguments.
find_program(THRICE_YOSYS yosys)
if(THRICE_YOSYS)
  set(formal_dir ${PROJECT_SOURCE_DIR}/hdl/formal)
  add_test(NAME Formal.ExampleCoreEveryCheck
    COMMAND bash ${formal_dir}/tests/example_core_checks.sh ${formal_dir} ${CMAKE_CURRENT_BINARY_DIR}/formal/every-check)
  add_test(NAME Formal.PlantedFaultsAreCaught
    COMMAND bash ${formal_dir}/tests/planted_faults.sh ${formal_dir} ${CMAKE_CURRENT_BINARY_DIR}/formal/faults)
  add_test(NAME Formal.BadArgumentsAreRefused
    COMMAND bash ${formal_dir}/tests/bad_arguments.sh ${formal_dir})
  # Each runs its checks two at a time: about 90 s and 55 s. They check
  # the HDL alone, the same in every build of the board, so the label lets
  # scripts/test.sh run them once, in its default run.
  set_tests_properties(Formal.ExampleCoreEveryCheck Formal.PlantedFaultsAreCaught PROPERTIES
    TIMEOUT 900 PROCESSORS 2)
  set_tests_properties(Formal.ExampleCoreEveryCheck Formal.PlantedFaultsAreCaught Formal.BadArgumentsAreRefused
    PROPERTIES LABELS formal)
endif()
