# WebAssembly with Emscripten (Debian's emscripten package), the programs run
# under Node.js. C++ exceptions are on (std::bad_alloc must reach the
# caller), memory grows as the tests need it, and the programs see the real
# file system (the fuzz corpus). Node's fetch, which Emscripten's loader
# would try first, is turned off. The programs link at -O1: Binaryen's
# optimisation at link time takes some 15 seconds a program from -O2 on and
# a second at -O1; the code itself is compiled at the build type's level.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_FLAGS_INIT -fexceptions)
set(CMAKE_CXX_FLAGS_INIT -fexceptions)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -O1")
find_program(TRANSFORM_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TRANSFORM_NODE};--no-experimental-fetch" CACHE STRING
  "Runs the target's programs" FORCE)
