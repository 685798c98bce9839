# Cross build for 32-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-i686); the test executables run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VLXFILE_MINGW_TRIPLET i686-w64-mingw32)
# The POSIX thread model: its libstdc++ has std::mutex and std::thread, which
# GoogleTest needs (the win32 model of GCC 12 has neither).
set(CMAKE_C_COMPILER ${VLXFILE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VLXFILE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VLXFILE_MINGW_TRIPLET}-windres)

# Libraries, headers and packages of the target only (zlib from
# libz-mingw-w64-dev lives here); programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VLXFILE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VLXFILE_WINE NAMES wine)
if(VLXFILE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VLXFILE_WINE})
endif()
