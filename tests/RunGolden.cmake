# Runs PROGRAM with an argument it must ignore, and fails unless it exits 0
# and its standard output equals the file EXPECTED byte for byte.
execute_process(
  COMMAND "${PROGRAM}" ignored-argument
  OUTPUT_VARIABLE actual
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n[${actual}]")
endif()
