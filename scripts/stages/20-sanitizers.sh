# AddressSanitizer (with its leak checker) and UndefinedBehaviorSanitizer:
# every test of the build, the unit tests as twelve processes (each
# process takes a tenth of a second to start under the sanitizers).
configure_and_build build-asan "${sanitizer_build_flags[@]}" -DSTROVEX_SANITIZE=address,undefined -DSTROVEX_TEST_SHARDS=12 \
  -DSTROVEX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan
