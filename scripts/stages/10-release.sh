# Release build of the library, tools and tests, and its unit tests (the
# runs on emulated processors are the emulated stage's).
configure_and_build build -DCMAKE_BUILD_TYPE=Release
run_ctest build -LE emulated
# Memcheck on the frames whose bytes the library must never read (the
# missing luma sample of odd-width packed lines, left uninitialised there):
# any read of them is an error.
if ensure_packages valgrind; then
  valgrind --quiet --error-exitcode=1 "$ROOT/build/tests/strovex_tests" --gtest_filter='Cases/Phantom.*' --gtest_brief=1
else
  echo "SKIPPED: valgrind (cannot be installed): the never-read bytes are checked only by the picture test"
fi
