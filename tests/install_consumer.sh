#!/bin/sh
# Installs the library and the stream library into a temporary prefix and builds a small consumer
# against it twice: with pkg-config and with find_package(Strovex).
#   install_consumer.sh BUILD CONSUMER [CFLAGS [TOOLCHAIN_FILE]]
# CFLAGS and the toolchain file are those of the library's build (e.g. -m32).
set -eu
build=$1
consumer=$2
cflags=${3:-}
toolchain=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
libdir=$(find "$tmp/prefix" -name 'libstrovex.so.1' -exec dirname {} \; | head -n 1)
[ -n "$libdir" ] || { echo "no libstrovex.so.1 installed"; exit 1; }
[ -L "$libdir/libstrovex.so" ] || { echo "no libstrovex.so link installed"; exit 1; }
[ -f "$tmp/prefix/include/strovex.h" ] || { echo "header not installed"; exit 1; }
[ -L "$libdir/libstrovex_stream.so" ] || { echo "no libstrovex_stream.so link installed"; exit 1; }
[ -f "$tmp/prefix/include/strovex_stream.h" ] || { echo "stream header not installed"; exit 1; }
license=$(find "$tmp/prefix" -path '*/doc/strovex/LICENSE' | head -n 1)
[ -n "$license" ] || { echo "LICENSE not installed"; exit 1; }
grep -q 'set(Strovex_LICENSE "BSD-2-Clause")' "$libdir/cmake/Strovex/StrovexConfig.cmake" ||
  { echo "the CMake package does not name its licence"; exit 1; }

# pkg-config
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists strovex
cc $cflags $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags strovex) "$consumer/main.c" \
   $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --libs strovex) -o "$tmp/with-pkgconfig"
LD_LIBRARY_PATH="$libdir" "$tmp/with-pkgconfig"
PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists strovex-stream
cc $cflags $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags strovex-stream) "$consumer/stream_main.c" \
   $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --libs strovex-stream) -o "$tmp/stream-with-pkgconfig"
LD_LIBRARY_PATH="$libdir" "$tmp/stream-with-pkgconfig"

# CMake package
cmake -S "$consumer" -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
LD_LIBRARY_PATH="$libdir" "$tmp/cmake-build/consumer"
LD_LIBRARY_PATH="$libdir" "$tmp/cmake-build/stream_consumer"
echo "installed library works through pkg-config and find_package"
