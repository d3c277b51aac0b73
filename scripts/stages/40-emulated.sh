# Processor dispatch on emulated 32-bit processors (qemu-i386 -cpu MODEL):
# the host program loads build32/libstrovex.so and checks every export's
# path on processors without MMX, with MMX only, MMX+SSE, SSE2 without MMX,
# MMX+SSE2 without SSE, and a full modern one.
if [ ! -f "$ROOT/build32/libstrovex.so" ]; then
  echo "SKIPPED: the checks on emulated processors (no 32-bit build)"
elif ensure_packages qemu-user; then
  # Configure again so that the build finds qemu-i386.
  configure_and_build build32
  run_ctest build32 -L emulated --no-tests=error
else
  echo "SKIPPED: the checks on emulated processors (qemu-user cannot be installed)"
fi
