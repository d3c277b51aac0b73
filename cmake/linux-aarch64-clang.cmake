# 64-bit Arm Linux build with clang on an x86-64 Debian host, from Debian's
# cross libraries (libc6-dev-arm64-cross, libgcc-12-dev-arm64-cross,
# libstdc++-12-dev-arm64-cross) and lld:
#   cmake -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64-clang.cmake \
#     -DSTROVEX_GTEST_SOURCE_DIR=/usr/src/googletest
# When qemu-aarch64 is installed, ctest runs the test programs through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(STROVEX_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${STROVEX_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${STROVEX_CROSS_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_FIND_ROOT_PATH /usr/${STROVEX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config of the host would hand out x86-64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${STROVEX_CROSS_TRIPLE}/pkgconfig")
find_program(STROVEX_QEMU_AARCH64 qemu-aarch64)
if(STROVEX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STROVEX_QEMU_AARCH64} -L /usr/${STROVEX_CROSS_TRIPLE})
endif()
