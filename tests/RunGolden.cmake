# Runs PROGRAM with an argument it must ignore, through EMULATOR (its words
# separated by "|") when one is given, and fails unless it exits 0 and its
# standard output equals the file EXPECTED byte for byte. CRLF: the program
# writes Windows text, each line end as CR LF, compared as a plain line end.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${PROGRAM}" ignored-argument
  OUTPUT_VARIABLE actual
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
if(CRLF)
  string(REPLACE "\r\n" "\n" actual "${actual}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}:\n[${actual}]")
endif()
