# Fails if the library users get carries the test-only counters
# (transform/counting.h), which only the counting copy of the library that
# countingTest links may have. That copy is read too, so that a changed
# name or an NM that reads nothing cannot pass the check unnoticed.
#
#   cmake -DNM=<nm> -DLIBRARY=<library> -DCOUNTING=<counting library> -P CheckNoCounters.cmake
function(countersIn file out)
  execute_process(COMMAND "${NM}" -C --defined-only "${file}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${NM} failed on ${file}:\n${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*xform::detail::counting::[^\n]*" found "${symbols}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
countersIn("${COUNTING}" counting)
if(NOT counting)
  message(FATAL_ERROR "no counter in the counting library ${COUNTING}: is NM reading it?")
endif()
countersIn("${LIBRARY}" counters)
if(counters)
  string(REPLACE ";" "\n" counters "${counters}")
  message(FATAL_ERROR "the library ${LIBRARY} has the test-only counters:\n${counters}")
endif()
