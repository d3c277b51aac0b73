#!/bin/sh
# The Windows DLL as its export and import tables show it: exactly the entry
# points that are built, under their plain names (no leading underscore, no
# @n suffix of another calling convention); imports from system DLLs only
# (the C and C++ runtimes are linked in statically); a DllMain entry point
# and the warning box's MessageBoxA.
#   check_dll.sh OBJDUMP DLL "NAME;NAME..."
set -eu
objdump=$1
dll=$2
expected=$(echo "$3" | tr ';' '\n' | grep -v '^$' | sort)
fail=0
tables=$($objdump -p "$dll")
# The export table lists "[ordinal] name" rows after "[Ordinal/Name Pointer] Table".
exported=$(echo "$tables" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^[ \t]*\[/ {print $NF; next} on && !/^[ \t]*\[/ {on = 0}' | sort)
if [ "$exported" != "$expected" ]; then
  echo "export table differs from the entry points"
  echo "expected:"; echo "$expected"
  echo "exported:"; echo "$exported"
  fail=1
fi
imports=$(echo "$tables" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
for d in $imports; do
  case $d in
    kernel32.dll | user32.dll | msvcrt.dll | api-ms-win-*) ;;
    *) echo "imports from a non-system DLL: $d"; fail=1 ;;
  esac
done
echo "$tables" | grep -q 'MessageBoxA' || { echo "MessageBoxA is not imported"; fail=1; }
$objdump -t "$dll" | grep -q '_DllMain@12' || { echo "no DllMain@12 entry point"; fail=1; }
if [ $fail -eq 0 ]; then
  echo "exports: $(echo $exported)"
  echo "imports: $(echo $imports)"
fi
exit $fail
