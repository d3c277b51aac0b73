#!/bin/sh
# Static checks of the library's object files (the arguments), which show
# two of its guarantees for every code path:
#  - no state between calls: the only writable data is ProcessorFeatures
#    and ExtendedIsas, both written once at load (no other global
#    or static variable, no thread-local storage);
#  - no heap use outside the motion-adaptive deinterlacer: only objects of
#    src/motion/ refer to an allocation function.
set -eu
[ $# -gt 0 ] || { echo "usage: $0 OBJECT..."; exit 1; }
fail=0
heap='^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|memalign|valloc|pvalloc|strdup|strndup|mmap|mmap64|munmap|sbrk|brk|_Znw.*|_Zna.*|_Zdl.*|_Zda.*)$'
for o in "$@"; do
  name=$o
  # Data objects outside the read-only sections (.rodata, and .data.rel.ro,
  # which is read-only once relocated). DW.ref.* is the toolchain's
  # reference to the exception personality routine.
  writable=$(objdump -t "$o" | awk '/ O / {sub(/^.* O[ \t]+/, ""); print $1 " " $NF}' |
    grep -v -E '^\*(ABS|UND)\*' | grep -v -E '^\.(rodata|data\.rel\.ro)' |
    grep -v -E ' (_ZN7strovex17ProcessorFeaturesE|_ZN7strovex12ExtendedIsasE|DW\.ref\..*)$' || true)
  if [ -n "$writable" ]; then
    echo "$name: writable data (state that could survive a call):"
    echo "$writable" | sed 's/^/  /'
    fail=1
  fi
  case "$name" in
    */src/motion/*) continue ;;
  esac
  alloc=$(nm -u "$o" | awk '{print $NF}' | grep -E "$heap" || true)
  if [ -n "$alloc" ]; then
    echo "$name: uses the heap outside the motion-adaptive deinterlacer:" $alloc
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "$# objects: no writable state but ProcessorFeatures and ExtendedIsas; heap only in src/motion/"
exit $fail
