#!/bin/sh
# Runs the Windows host program under wine, natively or on an emulated
# processor, and checks what the loader's notifications did, from wine's
# relay trace of the DLL entry point and of MessageBoxA:
#   - every notification of strovex.dll (process attach and detach, thread
#     attach and detach) returned success (1);
#   - MessageBoxA(NULL, "SSE or MMX should bu supported!", "ERROR!", 0) was
#     called once per process attach on a processor without MMX, never
#     otherwise.
#   dll_under_wine.sh WINE EXE DLL BEST [QEMU CPU WINE_LOADER CPUID_BITS]
# BEST is the widest path the processor allows (portable means no MMX).
# WINEPREFIX should name a prefix of this build. The program runs beside a
# copy of the DLL and loads it by name, as a host finds a DLL beside its
# executable.
set -eu
wine=$1 exe=$2 dll=$3 best=$4
qemu=${5:-} cpu=${6:-} loader=${7:-} bits=${8:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$exe" "$tmp/"
cp "$dll" "$tmp/strovex.dll"
exe=$(basename "$exe")
cd "$tmp"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Set up the prefix natively (fast), tracing only MessageBoxA and the DLL
# entry points.
WINEDEBUG=-all "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBoxA /f \
  >/dev/null 2>&1
status=0
if [ -n "$qemu" ]; then
  # The 32-bit wine loader itself runs on the emulated processor; it must
  # not re-execute itself, which would leave the emulator. The emulator
  # reserves the guest's address space up front (-R), so that wine finds
  # the fixed addresses it needs free whatever the host's layout: the 2 GiB
  # of a 32-bit Windows program and 32 MiB above them for the emulator's
  # stack. (With the whole 4 GiB, wine's reservation of the space above
  # 2 GiB, tried piece by piece in the emulator, took over a minute.)
  WINELOADERNOEXEC=1 WINEDEBUG=-all,+relay "$qemu" -R 0x82000000 -cpu "$cpu" "$loader" "./$exe" strovex.dll --best "$best" \
    ${bits:+--cpuid "$bits"} >"$tmp/out" 2>"$tmp/trace" || status=$?
else
  WINEDEBUG=-all,+relay "$wine" "./$exe" strovex.dll --best "$best" >"$tmp/out" 2>"$tmp/trace" || status=$?
fi
cat "$tmp/out"
fail=0
if [ $status -ne 0 ]; then
  echo "the host program failed ($status)"
  grep -v ':trace:relay:' "$tmp/trace" | tail -20
  fail=1
fi
grep 'L"strovex.dll"' "$tmp/trace" > "$tmp/entry" || true
attach=$(grep -c '^[0-9a-f]*:Call PE DLL .*reason=PROCESS_ATTACH' "$tmp/entry" || true)
calls=$(grep -c '^[0-9a-f]*:Call PE DLL' "$tmp/entry" || true)
successes=$(grep -c '^[0-9a-f]*:Ret  PE DLL .* retval=1$' "$tmp/entry" || true)
for reason in PROCESS_ATTACH THREAD_ATTACH THREAD_DETACH PROCESS_DETACH; do
  grep -q "Call PE DLL .*reason=$reason" "$tmp/entry" || { echo "no $reason notification was seen"; fail=1; }
done
if [ "$calls" -eq 0 ] || [ "$successes" -ne "$calls" ]; then
  echo "$calls notifications, $successes returned success:"
  cat "$tmp/entry"
  fail=1
fi
# (32-bit wine prints the NULL owner and the style as 00000000, 64-bit
# wine as 0000000000000000.)
boxes=$(grep -c 'Call user32.MessageBoxA(00*,[0-9a-f]* "SSE or MMX should bu supported!",[0-9a-f]* "ERROR!",00*)' \
  "$tmp/trace" || true)
all_boxes=$(grep -c 'Call user32.MessageBoxA(' "$tmp/trace" || true)
expected=0
[ "$best" = portable ] && expected=$attach
if [ "$boxes" -ne "$expected" ] || [ "$all_boxes" -ne "$boxes" ]; then
  echo "$all_boxes message boxes ($boxes with the warning) for $attach process attaches, expected $expected:"
  grep 'MessageBoxA' "$tmp/trace" || true
  fail=1
fi
[ $fail -eq 0 ] && echo "notifications: $calls, all successful; warning boxes: $boxes for $attach process attaches"
exit $fail
