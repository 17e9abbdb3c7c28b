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
# A suite of more than ZB_SUITE_SHARD tests runs as several CTest tests of at
# most that many each ("<label>.<Suite>.1", ".2", …): a long screen suite then
# shares the cores with the rest and stays well inside the per-test time-out
# on a small machine.
set(ZB_SUITE_SHARD 8)
set(suites "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot, a typed or
  # parameterized suite's note following after "  #"; test lines are indented.
  if(line MATCHES "^([A-Za-z_0-9/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(tests_${key} "")
  elseif(line MATCHES "^  ([A-Za-z_0-9/]+)" AND DEFINED suite)
    list(APPEND tests_${key} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
# One CTest test: the program with a GoogleTest filter, in the suites' environment.
function(zb_suite_test name filter)
  add_test("${name}" "${ZB_SUITES_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${ZB_SUITES_ENV}")
endfunction()
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH tests_${key} count)
  if(count LESS_EQUAL ZB_SUITE_SHARD)
    zb_suite_test("${ZB_SUITES_LABEL}.${suite}" "${suite}.*")
    continue()
  endif()
  math(EXPR last "${count} - 1")
  set(shard 0)
  foreach(first RANGE 0 ${last} ${ZB_SUITE_SHARD})
    list(SUBLIST tests_${key} ${first} ${ZB_SUITE_SHARD} part)
    list(JOIN part ":" filter)
    math(EXPR shard "${shard} + 1")
    zb_suite_test("${ZB_SUITES_LABEL}.${suite}.${shard}" "${filter}")
  endforeach()
endforeach()
