# cmake -DZB_ROOT=<source tree> -DWORK=<scratch folder> -DGENERATOR=<generator>
#       -DCXX=<compiler> -DPYTHON=<interpreter> -DCASES=<angle,relative,new-header>
#       -P BuildStep.cmake
#
# Configures and builds the build_step project in a scratch copy, then, for
# each case, adds a wrong-way include to it that way (no new configure) and
# builds again: the build must fail and name the include. Taken back, the
# build passes again.
cmake_minimum_required(VERSION 3.20)
foreach(v ZB_ROOT WORK GENERATOR CXX PYTHON CASES)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "BuildStep.cmake: -D${v}= is missing")
  endif()
endforeach()

set(src ${WORK}/src)
set(bin ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/build_step/ DESTINATION ${src})

function(run what expect)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "pass" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  elseif(expect STREQUAL "fail" AND rc EQUAL 0)
    message(FATAL_ERROR "${what} passed, but it must fail:\n${out}${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

run("the configure" pass ${CMAKE_COMMAND} -S ${src} -B ${bin} -G ${GENERATOR}
    -DZB_ROOT=${ZB_ROOT} -DCMAKE_CXX_COMPILER=${CXX} -DPython3_EXECUTABLE=${PYTHON})
run("the first build" pass ${CMAKE_COMMAND} --build ${bin})

set(style ${src}/Classes/toolkit/style)
string(REPLACE "," ";" cases "${CASES}")
foreach(case ${cases})
  if(case STREQUAL "angle")
    set(file ${style}/KXStyle.cpp)
    set(line "#include <services/ShellState.h>")
    set(fault "Classes/toolkit/style/KXStyle.cpp:4: toolkit_style includes <services/ShellState.h> of services")
  elseif(case STREQUAL "relative")
    # In the header the module's source includes.
    set(file ${style}/KXStyle.h)
    set(line "#include \"../../services/ShellState.h\"")
    set(fault "Classes/toolkit/style/KXStyle.h:4: toolkit_style includes \"../../services/ShellState.h\" \\(Classes/services/ShellState.h\\) of services")
  elseif(case STREQUAL "new-header")
    # A header added beside the module's files, no source including it yet.
    set(file ${style}/KXLater.h)
    set(line "#pragma once\n#include \"services/ShellState.h\"")
    set(fault "Classes/toolkit/style/KXLater.h:2: toolkit_style includes \"services/ShellState.h\" of services")
  else()
    message(FATAL_ERROR "BuildStep.cmake: no case ${case}")
  endif()

  set(before "")
  set(existed OFF)
  if(EXISTS ${file})
    set(existed ON)
    file(READ ${file} before)
  endif()
  file(WRITE ${file} "${before}${line}\n")
  run("${case}: the build after the wrong-way include" fail ${CMAKE_COMMAND} --build ${bin})
  if(NOT output MATCHES "${fault}")
    message(FATAL_ERROR "${case}: the failed build does not name the include (${fault}):\n${output}")
  endif()

  if(existed)
    file(WRITE ${file} "${before}")
  else()
    file(REMOVE ${file})
  endif()
  run("${case}: the build with the include taken back" pass ${CMAKE_COMMAND} --build ${bin})
endforeach()
