# Fails unless a build for 32-bit x86 passes -ffp-contract=off -msse2
# -mfpmath=sse on to its users: to a consumer of transform::sameBits, and in
# the Cflags of the transform-samebits.pc it generates. CI builds for i686
# with a cross compiler only after the test suite; this configures the
# consumer project tests/consumers/sameBits for i686 with the build machine's
# own compiler (i686ConfigureOnly.cmake), the library's install rules on, and
# reads its compilation database and the .pc file, so every run of the test
# suite on x86-64 checks them. It then plants each SSE flag's absence in
# copies of the two and must see both checks refuse them: a check that stops
# asking for a flag fails here too.
#
#   cmake -DCOMPILER=<c++> -DGENERATOR=<generator> -DSOURCE_DIR=<this project>
#         -DWORK=<scratch folder> -P CheckSameBitsI686.cmake
set(consumer ${SOURCE_DIR}/tests/consumers/sameBits)
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/tests/i686ConfigureOnly.cmake
    -DCMAKE_CXX_COMPILER=${COMPILER} -DTRANSFORM_SOURCE_DIR=${SOURCE_DIR}
    -DTRANSFORM_INSTALL=ON
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "configuring ${consumer} for i686 failed:\n${output}")
endif()
# Configured for 32-bit x86 indeed: pointers of 4 bytes.
file(READ "${WORK}/CMakeFiles/${CMAKE_VERSION}/CMakeCXXCompiler.cmake" compiler)
if(NOT compiler MATCHES "CMAKE_CXX_SIZEOF_DATA_PTR \"4\"")
  message(FATAL_ERROR "${COMPILER} -m32 did not give 4-byte pointers")
endif()

set(sseFlags -msse2 -mfpmath=sse)
set(pcFlags -ffp-contract=off ${sseFlags})

# The consumer's compile line, through CheckSameBitsFlags.cmake, in a
# process of its own so that a refusal can be seen: its output, and whether
# it refused, in <output> and <refused>.
function(check_compile_line database output refused)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DDATABASE=${database} -DSSE2=ON
      -P ${CMAKE_CURRENT_LIST_DIR}/CheckSameBitsFlags.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${output} "${text}" PARENT_SCOPE)
  if(result EQUAL 0)
    set(${refused} OFF PARENT_SCOPE)
  else()
    set(${refused} ON PARENT_SCOPE)
  endif()
endfunction()

# The flags of pcFlags that the Cflags line of the .pc text pc lacks, into
# <missing>.
function(missing_pc_flags pc missing)
  string(REGEX MATCH "(^|\n)Cflags:[^\n]*" cflags "${pc}")
  set(absent)
  foreach(flag IN LISTS pcFlags)
    if(NOT cflags MATCHES " ${flag}( |\r|\n|$)")
      list(APPEND absent ${flag})
    endif()
  endforeach()
  set(${missing} "${absent}" PARENT_SCOPE)
endfunction()

set(database ${WORK}/compile_commands.json)
check_compile_line(${database} output refused)
if(refused)
  message(FATAL_ERROR "transform::sameBits for i686:\n${output}")
endif()
message(STATUS "transform::sameBits for i686: ${output}")

set(pcFile ${WORK}/transform/transform-samebits.pc)
if(NOT EXISTS ${pcFile})
  message(FATAL_ERROR "configuring for i686 wrote no ${pcFile}")
endif()
file(READ ${pcFile} pc)
missing_pc_flags("${pc}" missing)
if(missing)
  string(REPLACE ";" " " missing "${missing}")
  message(FATAL_ERROR "${pcFile} for i686 lacks ${missing} in its Cflags:\n${pc}")
endif()
string(REPLACE ";" " " shown "${pcFlags}")
message(STATUS "transform-samebits.pc for i686 has ${shown} in its Cflags")

# Each SSE flag taken out of copies of the two: both checks must refuse it.
file(READ ${database} commands)
foreach(flag IN LISTS sseFlags)
  string(REPLACE " ${flag}" "" plantedCommands "${commands}")
  set(planted ${WORK}/without${flag}/compile_commands.json)
  file(WRITE ${planted} "${plantedCommands}")
  check_compile_line(${planted} output refused)
  if(NOT refused OR NOT output MATCHES "without ${flag}")
    message(FATAL_ERROR "the compile line check took a consumer compiled without ${flag}:\n"
      "${output}")
  endif()
  string(REPLACE " ${flag}" "" plantedPc "${pc}")
  missing_pc_flags("${plantedPc}" missing)
  if(NOT missing STREQUAL flag)
    message(FATAL_ERROR "the .pc check took Cflags without ${flag}: missing '${missing}'")
  endif()
endforeach()
string(REPLACE ";" " " shown "${sseFlags}")
message(STATUS "both checks refuse a consumer or Cflags without ${shown}")
