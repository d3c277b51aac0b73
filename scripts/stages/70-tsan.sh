# ThreadSanitizer: the concurrency soak test and every operation's
# many-threads test, on a build with -fsanitize=thread.
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTROVEX_SANITIZE=thread \
  -DSTROVEX_BUILD_BENCH=OFF -DSTROVEX_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 "$ROOT/build-tsan/tests/strovex_tests" \
  --gtest_filter='Soak.*:*Thread*' --gtest_brief=1
