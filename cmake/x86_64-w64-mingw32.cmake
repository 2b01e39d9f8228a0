# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers, posix thread model
# (std::thread and std::mutex need it). Libraries are looked for only in the target's own
# folders and in CMAKE_PREFIX_PATH, never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTALLY_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTALLY_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTALLY_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTALLY_MINGW}-windres)

# The prefixes of cross-built libraries are roots of their own (a path below a root is
# searched as it is).
set(CMAKE_FIND_ROOT_PATH /usr/${ZENTALLY_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helper programs run under Wine on the build machine.
find_program(ZENTALLY_WINE wine)
if(ZENTALLY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTALLY_WINE})
endif()
