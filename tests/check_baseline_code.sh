#!/bin/sh
# 32-bit x86: the code built for the baseline processor uses no MMX or SSE
# instruction, so that the portable paths and the dispatcher run on a
# processor without them.
#   [OBJDUMP=... NM=...] check_baseline_code.sh LIBRARY OBJECT...
# Objects of _mmx.cpp and _sse2.cpp files may use them; every other object
# may not, and in the linked library no function but those defined in the
# vector objects may (that also catches an inline function whose vector
# copy the linker kept for baseline callers).
set -eu
objdump=${OBJDUMP:-objdump}
nm=${NM:-nm}
lib=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An MMX/SSE register operand, or an MMX/SSE instruction without one.
vector='%x?mm[0-9]|[[:space:]](emms|femms|sfence|lfence|mfence|movnti|maskmovq|ldmxcsr|stmxcsr|fxsave|fxrstor|prefetch[a-z0-9]*|clflush)([[:space:]]|$)'
fail=0
: > "$tmp/vector-symbols"
: > "$tmp/baseline-symbols"
for o in "$@"; do
  case $o in
    *_mmx.cpp.o | *_mmx.cpp.obj | *_sse2.cpp.o | *_sse2.cpp.obj)
      "$nm" --defined-only "$o" | awk '$2 ~ /^[TtWw]$/ {print $3}' >> "$tmp/vector-symbols"
      ;;
    *)
      "$nm" --defined-only "$o" | awk '$2 ~ /^[TtWw]$/ {print $3}' >> "$tmp/baseline-symbols"
      if "$objdump" -d --no-show-raw-insn "$o" | grep -Eq "$vector"; then
        echo "baseline object $(basename "$o") uses vector instructions:"
        "$objdump" -d --no-show-raw-insn "$o" | grep -E "$vector" | head -5
        fail=1
      fi
      ;;
  esac
done
# Functions of the linked library with vector instructions.
"$objdump" -d --no-show-raw-insn "$lib" | awk -v re="$vector" '
  /^[0-9a-f]+ <.*>:$/ { name = $2; sub(/^</, "", name); sub(/>:$/, "", name); next }
  $0 ~ re && name != "" { print name }' | sort -u > "$tmp/library-vector"
# A function defined in a vector object and in a baseline one (an inline
# function or template both use) may reach baseline callers in its vector
# copy: it is never allowed vector instructions.
sort -u "$tmp/baseline-symbols" > "$tmp/baseline"
sort -u "$tmp/vector-symbols" | comm -23 - "$tmp/baseline" > "$tmp/allowed"
stray=$(comm -23 "$tmp/library-vector" "$tmp/allowed")
if [ -n "$stray" ]; then
  echo "functions outside the vector sources use vector instructions:"
  echo "$stray"
  fail=1
fi
if [ $fail -eq 0 ]; then
  echo "baseline code is free of MMX and SSE; $(wc -l < "$tmp/library-vector") functions with vector code, all from vector sources"
fi
exit $fail
