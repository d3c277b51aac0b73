# Release build of the library, tools and tests, and its unit tests (the
# runs on emulated processors are the emulated stage's).
configure_and_build build -DCMAKE_BUILD_TYPE=Release
run_ctest build -LE emulated
