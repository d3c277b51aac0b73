# Release build of the library, tools and tests, and its unit tests.
configure_and_build build -DCMAKE_BUILD_TYPE=Release
run_ctest build
