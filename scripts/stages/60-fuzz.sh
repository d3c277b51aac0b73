# Every fuzz target for a short bounded time (STROVEX_FUZZ_SECONDS, default
# 30 s each, all at once); any finding fails the stage.
"$ROOT/scripts/fuzz" "${STROVEX_FUZZ_SECONDS:-30}"
