# Processor dispatch on emulated processors.
# 32-bit (qemu-i386 -cpu MODEL): the host program loads build32/libstrovex.so
# and checks every export's path on processors without MMX, with MMX only,
# MMX+SSE, SSE2 without MMX, MMX+SSE2 without SSE, and a full modern one.
# 64-bit (qemu-x86_64): the unit tests of build/ on a model with AVX2, the
# same with STROVEX_NO_AVX2=1, and one without AVX2 (Nehalem); they check
# which implementation the exports run and that it gives the SSE2 picture.
# aarch64 (qemu-aarch64): the library built for 64-bit Arm with clang and
# Debian's cross libraries (build-aarch64: portable rows only), and its unit
# tests (as twelve processes: each takes a tenth of a second to start in the
# emulator), GoogleTest built from its sources.
if ensure_packages qemu-user; then
  if [ ! -f "$ROOT/build32/libstrovex.so" ]; then
    echo "SKIPPED: the checks on emulated 32-bit processors (no 32-bit build)"
  else
    # Configure again so that the build finds qemu-i386.
    configure_and_build build32
    run_ctest build32 -L emulated --no-tests=error
  fi
  if [ ! -f "$ROOT/build/libstrovex.so" ]; then
    echo "SKIPPED: the checks on emulated 64-bit processors (no 64-bit build)"
  else
    configure_and_build build
    run_ctest build -L emulated --no-tests=error
  fi
  if ensure_packages clang lld googletest libc6-dev-arm64-cross libgcc-12-dev-arm64-cross libstdc++-12-dev-arm64-cross
  then
    configure_and_build build-aarch64 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/linux-aarch64-clang.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DSTROVEX_GTEST_SOURCE_DIR=/usr/src/googletest -DSTROVEX_BUILD_TOOLS=OFF \
      -DSTROVEX_BUILD_GST=OFF -DSTROVEX_BUILD_BENCH=OFF -DSTROVEX_TEST_SHARDS=12
    run_ctest build-aarch64 --no-tests=error
  else
    echo "SKIPPED: the aarch64 build and its tests (clang, lld or the arm64 cross libraries cannot be installed)"
  fi
else
  echo "SKIPPED: the checks on emulated processors (qemu-user cannot be installed)"
fi
