# The Windows DLL (build-win32/strovex.dll) from the i686 mingw-w64 cross
# compiler: its export and import tables, and the Windows host program that
# loads it and calls every export, under wine: on this processor, and (with
# qemu-user) on an emulated processor without MMX, where the DLL must show
# its warning box once per process attach.
win32_args=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
            -DSTROVEX_BUILD_TOOLS=OFF -DSTROVEX_BUILD_BENCH=OFF)
if ensure_packages g++-mingw-w64-i686 binutils-mingw-w64-i686; then
  if ensure_foreign_arch i386 && ensure_packages wine wine32:i386; then
    ensure_packages qemu-user ||
      echo "SKIPPED: the DLL on an emulated processor without MMX (qemu-user cannot be installed)"
    configure_and_build build-win32 "${win32_args[@]}"
    run_ctest build-win32 --no-tests=error
  else
    echo "SKIPPED: the DLL's host program under wine (wine32 cannot be installed); checking the DLL's tables only"
    configure_and_build build-win32 "${win32_args[@]}"
    run_ctest build-win32 -R dll_tables --no-tests=error
  fi
else
  echo "SKIPPED: the Windows DLL and its tests (the mingw-w64 cross compiler cannot be installed)"
fi
