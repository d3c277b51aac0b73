# ThreadSanitizer, on a build with -fsanitize=thread: the concurrency soak
# test, every operation's many-threads test, every test of the stream
# library (tests/stream: outputs rendered on other threads than the one that
# pushed) and the tool's frame pipeline with several threads (-j, in
# process: CliPipeline).
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTROVEX_SANITIZE=thread \
  -DSTROVEX_BUILD_BENCH=OFF -DSTROVEX_BUILD_TOOLS=ON
# The stream library's test suites, read from its test sources (a
# parameterised suite runs under an instance prefix, hence */NAME.*).
stream_suites=$(grep -ohE '^TEST(_F|_P)?\([A-Za-z0-9_]+' "$ROOT"/tests/stream/*.cpp | sed 's/.*(//' | sort -u |
  sed 's/.*/&.*:*\/&.*/' | paste -sd: -)
[ -n "$stream_suites" ] || { echo "no stream library tests found in tests/stream" >&2; exit 1; }
TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 "$ROOT/build-tsan/tests/strovex_tests" \
  --gtest_filter="Soak.*:*Thread*:CliPipeline.*:$stream_suites" --gtest_brief=1
