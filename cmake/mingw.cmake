# Windows DLLs with Debian's mingw-w64 cross compilers, 32- or 64-bit:
#   cmake -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DSTROVEX_MINGW_ARCH=i686
#   cmake -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DSTROVEX_MINGW_ARCH=x86_64
# give build-win32/strovex.dll and build-win64/strovex.dll (i686 when
# STROVEX_MINGW_ARCH is not given). When wine is installed, ctest runs the
# Windows test programs through it: wine for 32-bit programs, its 64-bit
# loader for 64-bit ones (Debian installs it as /usr/lib/wine/wine64;
# elsewhere it is wine64 or wine on the PATH).
if(NOT STROVEX_MINGW_ARCH)
  set(STROVEX_MINGW_ARCH i686)
endif()
if(NOT STROVEX_MINGW_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "STROVEX_MINGW_ARCH is i686 or x86_64, not ${STROVEX_MINGW_ARCH}")
endif()
# The compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STROVEX_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${STROVEX_MINGW_ARCH})
set(STROVEX_MINGW_PREFIX ${STROVEX_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${STROVEX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${STROVEX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${STROVEX_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${STROVEX_MINGW_PREFIX}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${STROVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(STROVEX_MINGW_ARCH STREQUAL "i686")
  find_program(STROVEX_WINE wine)
else()
  find_program(STROVEX_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
endif()
if(STROVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STROVEX_WINE})
endif()
