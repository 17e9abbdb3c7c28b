# Run by CTest when it reads the test list (the program's include file sets
# ZB_SUITES_PROGRAM, ZB_SUITES_LABEL and ZB_SUITES_ENV): lists the test program's
# suites and adds one CTest test per suite, named "<label>.<Suite>", which runs the
# suite's tests in one process. A program that cannot list its tests becomes one
# failing test that shows why.
if(NOT EXISTS "${ZB_SUITES_PROGRAM}")
  add_test("${ZB_SUITES_LABEL}.ListTests" "${ZB_SUITES_PROGRAM}" --gtest_list_tests)
  return()
endif()
execute_process(COMMAND "${ZB_SUITES_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  add_test("${ZB_SUITES_LABEL}.ListTests" "${ZB_SUITES_PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot, a typed or
  # parameterized suite's note following after "  #".
  if(line MATCHES "^([A-Za-z_0-9/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${ZB_SUITES_LABEL}.${suite}")
    add_test("${test}" "${ZB_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${ZB_SUITES_ENV}")
  endif()
endforeach()
