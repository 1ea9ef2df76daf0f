# Fails unless the consumer's own source (consumer.cpp) is compiled with the
# flags transform::sameBits passes on: -ffp-contract=off, and with SSE2=ON
# -msse2 -mfpmath=sse too; then runs the consumer, if CONSUMER names it.
#
#   cmake -DDATABASE=<compile_commands.json> -DSSE2=<ON|OFF> [-DCONSUMER=<program>]
#         -P CheckSameBitsFlags.cmake
file(READ "${DATABASE}" database)
# One entry per object file, each ending in "}": the consumer's is the one
# whose file is consumer.cpp.
string(REPLACE "}" ";" entries "${database}")
set(command "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "\"file\": \"[^\"]*consumer\\.cpp\"")
    string(REGEX MATCH "\"command\": \"[^\"]*\"" command "${entry}")
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "${DATABASE} has no entry for consumer.cpp")
endif()
set(expected -ffp-contract=off)
if(SSE2)
  list(APPEND expected -msse2 -mfpmath=sse)
endif()
foreach(flag IN LISTS expected)
  if(NOT command MATCHES " ${flag}( |\")")
    message(FATAL_ERROR "consumer.cpp is compiled without ${flag}: ${command}")
  endif()
endforeach()
message(STATUS "consumer.cpp is compiled with ${expected}")
if(NOT CONSUMER)
  return()
endif()
execute_process(COMMAND "${CONSUMER}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer failed: ${result}")
endif()
