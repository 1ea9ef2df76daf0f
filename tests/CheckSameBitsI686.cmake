# Fails unless transform::sameBits passes -ffp-contract=off -msse2
# -mfpmath=sse on to a consumer built for 32-bit x86. CI builds for i686 with
# a cross compiler only after the test suite; this configures the consumer
# project tests/consumers/sameBits for i686 with the build machine's own
# compiler (i686ConfigureOnly.cmake) and reads its compilation database, so
# every run of the test suite on x86-64 checks it.
#
#   cmake -DCOMPILER=<c++> -DGENERATOR=<generator> -DSOURCE_DIR=<this project>
#         -DWORK=<scratch folder> -P CheckSameBitsI686.cmake
set(consumer ${SOURCE_DIR}/tests/consumers/sameBits)
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/tests/i686ConfigureOnly.cmake
    -DCMAKE_CXX_COMPILER=${COMPILER} -DTRANSFORM_SOURCE_DIR=${SOURCE_DIR}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring ${consumer} for i686 failed:\n${output}")
endif()
# Configured for 32-bit x86 indeed: pointers of 4 bytes.
file(READ "${WORK}/CMakeFiles/${CMAKE_VERSION}/CMakeCXXCompiler.cmake" compiler)
if(NOT compiler MATCHES "CMAKE_CXX_SIZEOF_DATA_PTR \"4\"")
  message(FATAL_ERROR "${COMPILER} -m32 did not give 4-byte pointers")
endif()
set(DATABASE ${WORK}/compile_commands.json)
set(SSE2 ON)
unset(CONSUMER)
include(${CMAKE_CURRENT_LIST_DIR}/CheckSameBitsFlags.cmake)
