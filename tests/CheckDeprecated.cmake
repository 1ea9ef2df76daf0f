# Compiles tests/deprecated/depthless.cpp with one call of a depth-less form
# (FORM = viewport, pickRay or frustumPlanes) and fails unless
#  - with the deprecation warning off, the snippet compiles: it is sound C++,
#    so the second compile can fail for the deprecation alone, and
#  - with -Werror=deprecated-declarations, it does not compile, and the
#    compiler names the fix (ClipDepth) in its message.
foreach(variable COMPILER SOURCE INCLUDE FORM)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CheckDeprecated.cmake needs -D${variable}=...")
  endif()
endforeach()
set(compile ${COMPILER} -std=c++17 -fsyntax-only -I${INCLUDE} -DFORM_${FORM}=1 ${SOURCE})
execute_process(COMMAND ${compile} -Wno-deprecated-declarations
  RESULT_VARIABLE quietResult OUTPUT_VARIABLE quietOutput ERROR_VARIABLE quietOutput)
if(NOT quietResult EQUAL 0)
  message(FATAL_ERROR "the ${FORM} snippet does not compile even with the warning off:\n"
    "${quietOutput}")
endif()
execute_process(COMMAND ${compile} -Werror=deprecated-declarations
  RESULT_VARIABLE strictResult OUTPUT_VARIABLE strictOutput ERROR_VARIABLE strictOutput)
if(strictResult EQUAL 0)
  message(FATAL_ERROR "the depth-less ${FORM} call compiled with -Werror=deprecated-declarations")
endif()
if(NOT strictOutput MATCHES "deprecated" OR NOT strictOutput MATCHES "ClipDepth")
  message(FATAL_ERROR "the ${FORM} call failed, but not with a deprecation naming ClipDepth:\n"
    "${strictOutput}")
endif()
