# The Windows DLLs (build-win32/strovex.dll, build-win64/strovex.dll) from
# the mingw-w64 cross compilers (cmake/mingw.cmake): for each width its
# export and import tables and strovex.def, and under wine the host program
# that loads it by name and calls every export, and the C host linked
# through the import library and through one made from strovex.def. The
# 32-bit DLL also runs (with qemu-user) on an emulated processor without
# MMX, where it must show its warning box once per process attach; the
# 64-bit one takes SSE2 on every x86-64 processor.
#
# windows_dll BITS ARCH PACKAGE-SUFFIX WINE-PACKAGES...
windows_dll() {
  local bits=$1 arch=$2 suffix=$3
  shift 3
  local dir=build-win$bits
  local args=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw.cmake" -DSTROVEX_MINGW_ARCH="$arch"
              -DCMAKE_BUILD_TYPE=Release -DSTROVEX_BUILD_TOOLS=OFF -DSTROVEX_BUILD_BENCH=OFF)
  if ! ensure_packages "g++-mingw-w64-$suffix" "binutils-mingw-w64-$suffix"; then
    echo "SKIPPED: the $bits-bit Windows DLL and its tests (the $arch mingw-w64 cross compiler cannot be installed)"
    return 0
  fi
  # A build directory configured with another toolchain file is made anew.
  if [ -f "$ROOT/$dir/CMakeCache.txt" ] && ! grep -q "^CMAKE_TOOLCHAIN_FILE.*=$ROOT/cmake/mingw.cmake\$" "$ROOT/$dir/CMakeCache.txt"; then
    rm -rf "${ROOT:?}/$dir"
  fi
  if { [ "$bits" = 64 ] || ensure_foreign_arch i386; } && ensure_packages "$@"; then
    if [ "$bits" = 32 ]; then
      ensure_packages qemu-user ||
        echo "SKIPPED: the DLL on an emulated processor without MMX (qemu-user cannot be installed)"
    fi
    configure_and_build "$dir" "${args[@]}"
    run_ctest "$dir" --no-tests=error
  else
    echo "SKIPPED: the $bits-bit DLL's host programs under wine ($* cannot be installed); checking the DLL's tables only"
    configure_and_build "$dir" "${args[@]}"
    run_ctest "$dir" -R dll_tables --no-tests=error
  fi
}

windows_dll 32 i686 i686 wine wine32:i386
windows_dll 64 x86_64 x86-64 wine64
