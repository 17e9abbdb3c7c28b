# cmake -DPYTHON=<interpreter> -DSCRIPT=<check-layers> -DTABLE=<layers.tsv>
#       -DROOT=<tree> -DEXPECTED=<file> -P ExpectFaults.cmake
#
# Runs the include check on a tree and fails unless it refuses it with exactly
# the faults the file lists, one a line, in order.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${PYTHON} ${SCRIPT} --table ${TABLE} --root ${ROOT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed the tree ${ROOT}:\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the check reported\n${out}instead of\n${expected}(${err})")
endif()
