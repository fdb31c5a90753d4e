# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers (the
# POSIX-threads variants, so that std::thread and the pthread calls of the
# base library have a body).  Used by scripts/test-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW}-g++-posix)
set(CMAKE_Fortran_COMPILER ${VORN_MINGW}-gfortran-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW}-windres)
set(CMAKE_AR ${VORN_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VORN_MINGW}-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and programs run under wine (ctest's emulator).
find_program(VORN_WINE NAMES wine wine64)
if(VORN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_WINE})
endif()
