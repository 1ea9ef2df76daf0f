# Builds and runs the add_subdirectory consumer with Clang and libc++, the
# library built from source in the same build, as the README tells libc++
# users to do (the Debian package is built for libstdc++). Prints "libc++ not
# found" and stops, which CTest counts as skipped, where clang++ or libc++'s
# headers and libraries are missing.
#
#   cmake -DCLANG=<clang++ or empty> -DCTEST=<ctest> -DGENERATOR=<generator>
#         -DSOURCE_DIR=<this repository> -DCONSUMER_DIR=<consumer project>
#         -DWORK=<scratch folder> -P CheckLibcxxConsumer.cmake
if(NOT CLANG)
  message(STATUS "libc++ not found: no clang++ to use it with")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/probe.cpp" "#include <iostream>\nint main() { std::cout << 1; }\n")
execute_process(
  COMMAND "${CLANG}" -std=c++17 -stdlib=libc++ "${WORK}/probe.cpp" -o "${WORK}/probe"
  RESULT_VARIABLE probed OUTPUT_QUIET ERROR_QUIET)
if(NOT probed EQUAL 0)
  message(STATUS "libc++ not found: ${CLANG} -stdlib=libc++ cannot build a program "
    "(Debian: libc++-14-dev libc++abi-14-dev)")
  return()
endif()
execute_process(
  COMMAND "${CTEST}" --build-and-test "${CONSUMER_DIR}" "${WORK}/consumer"
    --build-generator "${GENERATOR}"
    --build-options "-DCMAKE_CXX_COMPILER=${CLANG}" -DCMAKE_CXX_FLAGS=-stdlib=libc++
      -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ "-DTRANSFORM_SOURCE_DIR=${SOURCE_DIR}"
    --test-command consumer
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the consumer did not build or run with libc++")
endif()
# libc++ keeps its names in std::__1, which the program's symbols show.
file(STRINGS "${WORK}/consumer/consumer" libcxxNames REGEX "NSt3__1" LIMIT_COUNT 1)
if(NOT libcxxNames)
  message(FATAL_ERROR "the consumer was not built against libc++")
endif()
message(STATUS "the consumer built and ran with libc++")
