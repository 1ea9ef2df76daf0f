# 32-bit x86 as far as configuring goes, with the build machine's own x86-64
# GCC or Clang (-m32) and no 32-bit library: CMake's compiler checks build
# static libraries instead of programs, and the project is configured, never
# built. Enough for reading the flags a target passes on
# (CheckSameBitsI686.cmake), with nothing installed beyond the compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
