# The 64-bit Windows DLL (build-win64/strovex.dll) from the x86-64 mingw-w64
# cross compiler: its export and import tables and strovex.def, and under
# wine's 64-bit loader the host program that loads it by name and calls
# every export (SSE2 on every x86-64 processor), and the C host linked
# through the import library and through one made from strovex.def.
win64_args=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
            -DSTROVEX_BUILD_TOOLS=OFF -DSTROVEX_BUILD_BENCH=OFF)
if ensure_packages g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64; then
  if ensure_packages wine64; then
    configure_and_build build-win64 "${win64_args[@]}"
    run_ctest build-win64 --no-tests=error
  else
    echo "SKIPPED: the 64-bit DLL's host programs under wine (wine64 cannot be installed); checking the DLL's tables only"
    configure_and_build build-win64 "${win64_args[@]}"
    run_ctest build-win64 -R dll_tables --no-tests=error
  fi
else
  echo "SKIPPED: the 64-bit Windows DLL and its tests (the x86-64 mingw-w64 cross compiler cannot be installed)"
fi
