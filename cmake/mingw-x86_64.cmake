# 64-bit Windows DLL with Debian's mingw-w64 cross compiler:
#   cmake -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
# gives build-win64/strovex.dll. When wine is installed, ctest runs the
# Windows test programs through its 64-bit loader (Debian installs it as
# /usr/lib/wine/wine64; elsewhere it is wine64 or wine on the PATH).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(STROVEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STROVEX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${STROVEX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${STROVEX_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${STROVEX_MINGW_PREFIX}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${STROVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(STROVEX_WINE64 NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
if(STROVEX_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STROVEX_WINE64})
endif()
