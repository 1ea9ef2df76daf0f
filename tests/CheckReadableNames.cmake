# Fails if any CTest name in BUILD_DIR shows a test parameter as raw bytes
# ("16-byte object <00-00 ...>"): such names say nothing about the case and
# change from build to build.
execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${BUILD_DIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ctest -N failed:\n${listing}")
endif()
string(REGEX MATCHALL "[^\n]*(byte object|GetParam)[^\n]*" unreadable "${listing}")
if(unreadable)
  string(REPLACE ";" "\n" unreadable "${unreadable}")
  message(FATAL_ERROR "tests named by raw bytes:\n${unreadable}")
endif()
