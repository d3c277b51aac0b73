#!/bin/sh
# The stream library exports exactly the functions its header declares
# (STROVEX_STREAM_API) and the headers after it declare, with C names, and nothing else of ours; its SONAME
# carries the major version; it links libstrovex.
#   check_stream_exports.sh LIBRARY HEADER...
set -eu
lib=$1
shift
header=$1
fail=0
declared=$(cat "$@" | tr '\n' ' ' | grep -o 'STROVEX_STREAM_API [^(;]*(' | sed 's/($//; s/.*[ *]//' | grep '^strovex_' | sort)
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' |
          grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort)
if [ "$defined" != "$declared" ]; then
  echo "exported symbols differ from the functions of $(basename "$header")"
  echo "declared:"; echo "$declared"
  echo "exported:"; echo "$defined"
  fail=1
fi
[ -n "$declared" ] || { echo "no function found in $header"; fail=1; }
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
[ "$soname" = "libstrovex_stream.so.1" ] || { echo "SONAME is '$soname', not libstrovex_stream.so.1"; fail=1; }
objdump -p "$lib" | awk '/NEEDED/ {print $2}' | grep -qx 'libstrovex.so.1' ||
  { echo "does not link libstrovex.so.1"; fail=1; }
[ $fail -eq 0 ] && echo "stream exports: $(echo $declared)"
exit $fail
