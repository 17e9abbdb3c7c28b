# cmake -DPYTHON=<interpreter> -DSCRIPT=<check-layers> [-DTABLE=<layers.tsv>]
#       -DROOT=<tree> -DEXPECTED=<file> -P ExpectFaults.cmake
#
# Runs a check of the tree (the include check, or the style-literal check
# without a table) and fails unless it refuses it with exactly the faults the
# file lists, one a line, in order.
cmake_minimum_required(VERSION 3.20)
set(table_args)
if(DEFINED TABLE)
  set(table_args --table ${TABLE})
endif()
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${table_args} --root ${ROOT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed the tree ${ROOT}:\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the check reported\n${out}instead of\n${expected}(${err})")
endif()
