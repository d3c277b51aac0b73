#!/bin/sh
# The shared object exports exactly the six entry points (the list given),
# with C names, and nothing else of ours; its SONAME carries the major version.
set -eu
lib=$1
exports=$2
fail=0
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
expected=$(echo "$exports" | tr '; ' '\n\n' | grep -v '^$' | sort)
# Symbols the toolchain adds to every shared object.
ours=$(echo "$defined" | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
if [ "$ours" != "$expected" ]; then
  echo "exported symbols differ from the entry points"
  echo "expected:"; echo "$expected"
  echo "exported:"; echo "$ours"
  fail=1
fi
for name in $expected; do
  echo "$defined" | grep -qx "$name" || { echo "missing export $name"; fail=1; }
done
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
if [ "$soname" != "libstrovex.so.1" ]; then echo "SONAME is '$soname', not libstrovex.so.1"; fail=1; fi
[ $fail -eq 0 ] && echo "exports: $(echo $expected)"
exit $fail
