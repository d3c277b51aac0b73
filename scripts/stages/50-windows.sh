# The Windows DLLs (build-win32/strovex.dll, build-win64/strovex.dll) from
# the mingw-w64 cross compilers (cmake/mingw.cmake): for each width its
# export and import tables and strovex.def, and under wine the host program
# that loads it by name and calls every export, and the C host linked
# through the import library and through one made from strovex.def. The
# 32-bit DLL also runs (with qemu-user) on an emulated processor without
# MMX, where it must show its warning box once per process attach; the
# 64-bit one takes SSE2 on every x86-64 processor.
#
# The packages are installed first, one width after the other; then both
# widths are built and tested at the same time (the 32-bit run on the
# emulated processor takes a minute on one core), each into a log shown
# when both are done.
#
# windows_dll_packages BITS ARCH PACKAGE-SUFFIX WINE-PACKAGES...: installs
# what the width needs and sets windows_mode_BITS to full (the DLL and its
# host programs under wine), tables (the DLL's tables only) or skip.
windows_dll_packages() {
  local bits=$1 arch=$2 suffix=$3
  shift 3
  local mode=skip
  if ! ensure_packages "g++-mingw-w64-$suffix" "binutils-mingw-w64-$suffix"; then
    echo "SKIPPED: the $bits-bit Windows DLL and its tests (the $arch mingw-w64 cross compiler cannot be installed)"
  elif { [ "$bits" = 64 ] || ensure_foreign_arch i386; } && ensure_packages "$@"; then
    mode=full
    if [ "$bits" = 32 ]; then
      ensure_packages qemu-user ||
        echo "SKIPPED: the DLL on an emulated processor without MMX (qemu-user cannot be installed)"
    fi
  else
    mode=tables
    echo "SKIPPED: the $bits-bit DLL's host programs under wine ($* cannot be installed); checking the DLL's tables only"
  fi
  printf -v "windows_mode_$bits" %s "$mode"
}

# windows_dll BITS ARCH MODE: builds build-winBITS and runs its tests.
windows_dll() {
  local bits=$1 arch=$2 mode=$3
  local dir=build-win$bits
  local args=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw.cmake" -DSTROVEX_MINGW_ARCH="$arch"
              -DCMAKE_BUILD_TYPE=Release -DSTROVEX_BUILD_TOOLS=OFF -DSTROVEX_BUILD_BENCH=OFF)
  # A build directory configured with another toolchain file is made anew.
  if [ -f "$ROOT/$dir/CMakeCache.txt" ] && ! grep -q "^CMAKE_TOOLCHAIN_FILE.*=$ROOT/cmake/mingw.cmake\$" "$ROOT/$dir/CMakeCache.txt"; then
    rm -rf "${ROOT:?}/$dir"
  fi
  configure_and_build "$dir" "${args[@]}"
  if [ "$mode" = full ]; then
    run_ctest "$dir" --no-tests=error
  else
    run_ctest "$dir" -R dll_tables --no-tests=error
  fi
}

windows_dll_packages 32 i686 i686 wine wine32:i386
windows_dll_packages 64 x86_64 x86-64 wine64
logs=$ROOT/build-windows-logs
rm -rf "$logs"
mkdir -p "$logs"
pids=()
widths=()
for row in 32:i686 64:x86_64; do
  bits=${row%%:*}
  mode_var=windows_mode_$bits
  [ "${!mode_var}" = skip ] && continue
  ( set -euo pipefail; windows_dll "$bits" "${row#*:}" "${!mode_var}" ) >"$logs/$bits.log" 2>&1 &
  pids+=($!)
  widths+=("$bits")
done
fail=0
for i in "${!pids[@]}"; do
  bits=${widths[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  echo "--- the ${bits}-bit DLL"
  cat "$logs/$bits.log"
  if [ $status -ne 0 ]; then
    echo "the ${bits}-bit DLL: failed (status $status)"
    fail=1
  fi
done
[ $fail -eq 0 ]
