#!/bin/sh
# Instruction sets by source file, read from the disassembly:
#  - 32-bit x86: the code built for the baseline processor uses no MMX or SSE
#    instruction, so that the portable paths and the dispatcher run on a
#    processor without them. Objects of _mmx.cpp, _sse2.cpp and _avx2.cpp
#    files may use them.
#  - every x86 build: no instruction of AVX or later (YMM/ZMM or mask
#    registers, VEX or EVEX encodings) outside the objects of _avx2.cpp
#    files, so that every SSE2 path runs on a processor without AVX.
#   [OBJDUMP=... NM=...] check_baseline_code.sh [--avx-only] LIBRARY OBJECT...
# --avx-only checks the second rule alone (64-bit builds, where SSE2 is
# part of the baseline). In the linked library no function but those
# defined in the allowed objects may use the instructions (that also
# catches an inline function whose vector copy the linker kept for other
# callers).
set -eu
objdump=${OBJDUMP:-objdump}
nm=${NM:-nm}
avx_only=0
if [ "${1:-}" = "--avx-only" ]; then
  avx_only=1
  shift
fi
lib=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An MMX/SSE register operand, or an MMX/SSE instruction without one.
vector='%x?mm[0-9]|[[:space:]](emms|femms|sfence|lfence|mfence|movnti|maskmovq|ldmxcsr|stmxcsr|fxsave|fxrstor|prefetch[a-z0-9]*|clflush)([[:space:]]|$)'
# A YMM, ZMM or mask register, a VEX/EVEX-encoded vector instruction (its
# mnemonic starts with v and it names a vector register), or one of the
# VEX-encoded instructions without a vector register.
avx='%[yz]mm[0-9]|%k[0-7]|[[:space:]]v[a-z0-9]+[[:space:]][^#<]*%[xyz]mm|[[:space:]](vzeroupper|vzeroall|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)([[:space:]]|$)'
fail=0
: > "$tmp/vector-symbols"
: > "$tmp/avx-symbols"
: > "$tmp/other-symbols"
: > "$tmp/not-avx-symbols"
defined() { "$nm" --defined-only "$1" | awk '$2 ~ /^[TtWw]$/ {print $3}'; }
# check OBJECT REGEX WHAT: fails when the object's code matches.
check() {
  if "$objdump" -d --no-show-raw-insn "$1" | grep -Eq "$2"; then
    echo "$(basename "$1") uses $3 instructions:"
    "$objdump" -d --no-show-raw-insn "$1" | grep -E "$2" | head -5
    fail=1
  fi
}
for o in "$@"; do
  case $o in
    *_avx2.cpp.o | *_avx2.cpp.obj)
      defined "$o" >> "$tmp/vector-symbols"
      defined "$o" >> "$tmp/avx-symbols"
      ;;
    *_mmx.cpp.o | *_mmx.cpp.obj | *_sse2.cpp.o | *_sse2.cpp.obj)
      defined "$o" >> "$tmp/vector-symbols"
      defined "$o" >> "$tmp/not-avx-symbols"
      check "$o" "$avx" "AVX (or later)"
      ;;
    *)
      defined "$o" >> "$tmp/other-symbols"
      defined "$o" >> "$tmp/not-avx-symbols"
      check "$o" "$avx" "AVX (or later)"
      [ $avx_only -eq 1 ] || check "$o" "$vector" "MMX or SSE"
      ;;
  esac
done
# library_functions REGEX: the functions of the linked library whose code
# matches.
library_functions() {
  "$objdump" -d --no-show-raw-insn "$lib" | awk -v re="$1" '
    /^[0-9a-f]+ <.*>:$/ { name = $2; sub(/^</, "", name); sub(/>:$/, "", name); next }
    $0 ~ re && name != "" { print name }' | sort -u
}
# stray ALLOWED-SYMBOLS OTHER-SYMBOLS REGEX WHAT: a library function with
# such instructions must be defined in an allowed object and in no other
# (an inline function or template both use may reach the others' callers in
# its vector copy).
stray() {
  sort -u "$2" > "$tmp/others"
  sort -u "$1" | comm -23 - "$tmp/others" > "$tmp/allowed"
  library_functions "$3" > "$tmp/library"
  found=$(comm -23 "$tmp/library" "$tmp/allowed")
  if [ -n "$found" ]; then
    echo "functions outside their sources use $4 instructions:"
    echo "$found"
    fail=1
  fi
  count=$(wc -l < "$tmp/library")
}
stray "$tmp/avx-symbols" "$tmp/not-avx-symbols" "$avx" "AVX (or later)"
avx_count=$count
if [ $avx_only -eq 0 ]; then
  stray "$tmp/vector-symbols" "$tmp/other-symbols" "$vector" "MMX or SSE"
  vector_count=$count
fi
if [ $fail -eq 0 ]; then
  [ $avx_only -eq 1 ] ||
    echo "baseline code is free of MMX and SSE; $vector_count functions with vector code, all from vector sources"
  echo "AVX instructions only in AVX2 sources; $avx_count functions with them"
fi
exit $fail
