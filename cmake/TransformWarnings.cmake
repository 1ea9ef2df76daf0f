# transform_strict_warnings(<target>): the strict warning set on one of this
# project's own targets when TRANSFORM_WARNINGS is on, as errors when
# TRANSFORM_WARNINGS_AS_ERRORS is on too. Consumers never inherit them.
function(transform_strict_warnings target)
  if(NOT TRANSFORM_WARNINGS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      -Wold-style-cast)
    if(TRANSFORM_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(TRANSFORM_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
endfunction()
