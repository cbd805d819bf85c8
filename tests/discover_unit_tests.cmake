# Run by ctest before every run (TEST_INCLUDE_FILES): lists the unit tests
# afresh, case-table rows included, so that a table changed or added since
# the build is tested as it is now. UNIT_TESTS is the program, EMULATOR
# what runs it in a cross build (empty otherwise).
if(NOT EXISTS "${UNIT_TESTS}")
  add_test(unit_tests_NOT_BUILT unit_tests_NOT_BUILT)
  return()
endif()
execute_process(COMMAND ${EMULATOR} "${UNIT_TESTS}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  # One test that fails, and shows why the list could not be made.
  add_test(unit_tests_list_failed ${EMULATOR} "${UNIT_TESTS}" --gtest_list_tests)
  set_tests_properties(unit_tests_list_failed PROPERTIES LABELS unit)
  return()
endif()
# Names only: the printed parameters (case-table rows) go first; a Windows
# program ends its lines with CR LF.
string(REPLACE "\r" "" listing "${listing}")
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+\\.)$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite)
    set(name "${suite}${CMAKE_MATCH_1}")
    add_test("${name}" ${EMULATOR} "${UNIT_TESTS}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES LABELS unit WORKING_DIRECTORY "${WORKING_DIR}"
                                               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
