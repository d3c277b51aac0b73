# The 32-bit x86 Linux library (build32/libstrovex.so, -m32) and the whole
# unit suite against it, including the check that the code built for the
# baseline processor holds no MMX or SSE instruction.
i386_args=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/linux-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DSTROVEX_BUILD_BENCH=OFF)
i386_gtest=""
if ensure_packages g++-multilib; then
  # GoogleTest for i386 from its package, else built here from its sources.
  if ensure_foreign_arch i386 && ensure_packages libgtest-dev:i386; then
    i386_gtest=package
    i386_args+=(-DSTROVEX_GTEST_SOURCE_DIR=)
  elif ensure_packages googletest; then
    i386_gtest=source
    i386_args+=(-DSTROVEX_GTEST_SOURCE_DIR=/usr/src/googletest)
  fi
fi
if [ -n "$i386_gtest" ]; then
  echo "GoogleTest for i386: $i386_gtest"
  # The command-line tool's PNG output, as in the 64-bit build.
  ensure_packages libpng-dev:i386 || echo "libpng for i386 cannot be installed: the 32-bit tool has no PNG output"
  configure_and_build build32 "${i386_args[@]}"
  run_ctest build32 -LE emulated --no-tests=error
else
  echo "SKIPPED: the 32-bit Linux build and its tests (g++-multilib or GoogleTest cannot be installed)"
fi
