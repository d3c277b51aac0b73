#!/bin/sh
# strovex_stream.dll as its tables show it: exactly the functions its
# headers declare (STROVEX_STREAM_API), under their plain names; imports
# from strovex.dll and system DLLs only (the C and C++ runtimes and the
# thread support are linked in statically).
#   check_stream_dll.sh OBJDUMP DLL HEADER...
set -eu
objdump=$1
dll=$2
shift 2
header=$1
fail=0
declared=$(cat "$@" | tr '\n' ' ' | grep -o 'STROVEX_STREAM_API [^(;]*(' | sed 's/($//; s/.*[ *]//' |
           grep '^strovex_' | sort)
tables=$($objdump -p "$dll")
exported=$(echo "$tables" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^[ \t]*\[/ {print $NF; next} on && !/^[ \t]*\[/ {on = 0}' | sort)
if [ "$exported" != "$declared" ]; then
  echo "export table differs from the functions of $(basename "$header") and the headers after it"
  echo "declared:"; echo "$declared"
  echo "exported:"; echo "$exported"
  fail=1
fi
imports=$(echo "$tables" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
echo "$imports" | grep -qx 'strovex.dll' || { echo "does not import strovex.dll"; fail=1; }
for d in $imports; do
  case $d in
    strovex.dll | kernel32.dll | user32.dll | msvcrt.dll | api-ms-win-*) ;;
    *) echo "imports from a non-system DLL: $d"; fail=1 ;;
  esac
done
[ $fail -eq 0 ] && echo "strovex_stream.dll exports: $(echo $exported)"
exit $fail
