#!/bin/sh
# The Windows DLL as its export and import tables show it: exactly the entry
# points that are built, under their plain names (on 32-bit x86 no leading
# underscore and no @n suffix of another calling convention); imports from
# system DLLs only (the C and C++ runtimes are linked in statically); a
# DllMain entry point and the warning box's MessageBoxA. DEF, the export
# names the linker wrote for hosts that link at build time, lists the same
# names.
#   check_dll.sh OBJDUMP DLL "NAME;NAME..." [DEF]
set -eu
objdump=$1
dll=$2
expected=$(echo "$3" | tr ';' '\n' | grep -v '^$' | sort)
def=${4:-}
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
# The entry routine's symbol: _DllMain@12 under the 32-bit convention of
# the Windows interface, plain DllMain on x86-64 (which has one convention).
format=$($objdump -f "$dll" | sed -n 's/.*file format //p')
case $format in
  pei-i386) dllmain=_DllMain@12 ;;
  pei-x86-64) dllmain=DllMain ;;
  *) echo "unexpected file format: $format"; dllmain=DllMain; fail=1 ;;
esac
$objdump -t "$dll" | awk -v s="$dllmain" '$NF == s {found = 1} END {exit !found}' ||
  { echo "no $dllmain entry point"; fail=1; }
if [ -n "$def" ]; then
  # "EXPORTS", then one "    NAME @ordinal" line per export.
  listed=$(awk 'NR == 1 && $1 != "EXPORTS" {print "(no EXPORTS line)"} NR > 1 {print $1}' "$def" | sort)
  if [ "$listed" != "$expected" ]; then
    echo "$def differs from the entry points:"
    cat "$def"
    fail=1
  fi
fi
if [ $fail -eq 0 ]; then
  echo "format: $format, entry routine $dllmain"
  echo "exports: $(echo $exported)"
  echo "imports: $(echo $imports)"
  [ -n "$def" ] && echo "$(basename "$def"): $(echo $listed)"
fi
exit $fail
