# Fails unless the newest entry of CHANGELOG (debian/changelog) carries
# VERSION, the project() version, so the package is never built under
# another number than the library it holds.
file(STRINGS "${CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: no version in its first line: ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} says ${CMAKE_MATCH_1}, CMakeLists.txt's project() says "
    "${VERSION}: add a debian/changelog entry for ${VERSION}")
endif()
