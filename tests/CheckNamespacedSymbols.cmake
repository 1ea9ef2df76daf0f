# Fails unless every symbol the library defines for its types carries the
# xform namespace: a program with a global Matrix, Scene or stackMatrix of its own
# must link beside it. Runs NM (with C++ names demangled) on LIBRARY.
execute_process(COMMAND "${NM}" -C --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}:\n${errors}")
endif()
string(REGEX MATCHALL "[^\n]*xform::Matrix::[^\n]*" namespaced "${symbols}")
if(NOT namespaced)
  message(FATAL_ERROR "no xform::Matrix:: symbol in ${LIBRARY}: is NM reading it?")
endif()
# A global name is one that starts the symbol, or follows a space, a
# parenthesis, a comma or an angle bracket, with no namespace before it.
string(REGEX MATCHALL "[^\n]*[ (,<](Matrix|Scene|Skin|Animation|stackMatrix|stackNode)::[^\n]*" global "${symbols}")
if(global)
  string(REPLACE ";" "\n" global "${global}")
  message(FATAL_ERROR "symbols of a global Matrix, Scene, Skin, Animation, stackMatrix or stackNode:\n${global}")
endif()
