# Runs PROGRAM --svg OUTPUT and fails unless it exits 0 and the file it
# writes equals EXPECTED byte for byte.
file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${PROGRAM}" --svg "${OUTPUT}"
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files "${OUTPUT}" "${EXPECTED}"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  file(READ "${OUTPUT}" actual)
  message(FATAL_ERROR "${OUTPUT} differs from ${EXPECTED}:\n[${actual}]")
endif()
