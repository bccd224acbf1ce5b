# The 32-bit x86 toolchain with clang in place of gcc (the fuzz build, scripts/fuzz).
include(${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
