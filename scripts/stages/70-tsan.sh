# ThreadSanitizer, on a build with -fsanitize=thread: the concurrency soak
# test, every operation's many-threads test, every test of the stream
# library (tests/stream: outputs rendered on other threads than the one that
# pushed) and the tool's frame pipeline with several threads (-j, in
# process: CliPipeline). Only the unit test program (and the tool it runs)
# is built.
build_targets=(strovex_tests)
configure_and_build build-tsan "${sanitizer_build_flags[@]}" -DSTROVEX_SANITIZE=thread \
  -DSTROVEX_BUILD_BENCH=OFF -DSTROVEX_BUILD_TOOLS=ON
unset build_targets
# The stream library's test suites, read from its test sources (a
# parameterised suite runs under an instance prefix, hence */NAME.*).
stream_suites=$(grep -ohE '^TEST(_F|_P)?\([A-Za-z0-9_]+' "$ROOT"/tests/stream/*.cpp | sed 's/.*(//' | sort -u |
  sed 's/.*/&.*:*\/&.*/' | paste -sd: -)
[ -n "$stream_suites" ] || { echo "no stream library tests found in tests/stream" >&2; exit 1; }
# The selected tests split into 4 x JOBS of GoogleTest's shards (each test
# runs in exactly one of them), JOBS at a time: the soak test alone takes
# as long as several shards of the others.
shards=$((4 * JOBS))
logs=$ROOT/build-tsan/shards
rm -rf "$logs"
mkdir -p "$logs"
export ROOT logs shards stream_suites
fail=0
seq 0 $((shards - 1)) | xargs -P "$JOBS" -I{} sh -c '
    TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$1 \
      "$ROOT/build-tsan/tests/strovex_tests" --gtest_filter="Soak.*:*Thread*:CliPipeline.*:$stream_suites" \
      --gtest_brief=1 >"$logs/$1.log" 2>&1 || { echo "shard $(($1 + 1)) of $shards failed" >"$logs/$1.failed"; exit 1; }' \
  tsan-shard {} || fail=1
for ((shard = 0; shard < shards; shard++)); do
  echo "--- shard $((shard + 1)) of $shards"
  cat "$logs/$shard.log"
done
[ $fail -eq 0 ] || { cat "$logs"/*.failed; echo "ThreadSanitizer: failures above" >&2; exit 1; }
