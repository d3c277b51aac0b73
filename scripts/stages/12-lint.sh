# Lint: every tracked C and C++ file formatted as .clang-format says
# (clang-format --dry-run --Werror), and the library, the tool, the tests,
# the benchmarks, the fuzz targets and the GStreamer element (where the
# configure finds GStreamer) free of the findings of .clang-tidy
# (each finding is an error there). clang-tidy reads the compile commands of
# a configure-only clang build in build-lint (nothing is compiled) and runs
# on JOBS files at a time; the 32-bit host program's come from build-lint32.
if ! ensure_packages clang clang-format clang-tidy python3; then
  echo "SKIPPED: clang-format and clang-tidy (clang, clang-format or clang-tidy cannot be installed)"
  return 0
fi

# Files that are generated or come from elsewhere are not ours to format or
# lint: a path matching this pattern is left out.
lint_exclude='^(build[^/]*|fuzz/artifacts)/'

# The tracked files; outside a git checkout, every such file of the tree.
c_like=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t format_files < <(git -C "$ROOT" ls-files -- "${c_like[@]}" | grep -Ev "$lint_exclude" || true)
else
  find_names=()
  for p in "${c_like[@]}"; do find_names+=(-o -name "$p"); done
  mapfile -t format_files < <(cd "$ROOT" && find . -type f \( "${find_names[@]:1}" \) | sed 's#^\./##' |
                              grep -Ev "$lint_exclude" | sort || true)
fi
[ ${#format_files[@]} -gt 0 ] || { echo "clang-format: no C or C++ files found"; exit 1; }
echo "clang-format: ${#format_files[@]} files"
(cd "$ROOT" && printf '%s\0' "${format_files[@]}" |
   xargs -0 -n 16 -P "$JOBS" clang-format --dry-run --Werror --style=file) ||
  { echo "clang-format: the files above differ from .clang-format (clang-format -i FILE fixes them)"; exit 1; }

lint_dir=$ROOT/build-lint
cmake -S "$ROOT" -B "$lint_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DSTROVEX_BUILD_FUZZ=ON >/dev/null
# tests/platform/host_checks.cpp is built by the 32-bit builds only: its
# compile command comes from a configure-only 32-bit build in build-lint32
# (g++-multilib, GoogleTest from its sources).
host_checks=$ROOT/tests/platform/host_checks.cpp
lint32_dir=
if [ -f "$host_checks" ]; then
  if ensure_packages g++-multilib googletest; then
    lint32_dir=$ROOT/build-lint32
    cmake -S "$ROOT" -B "$lint32_dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/linux-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
      -DSTROVEX_BUILD_BENCH=OFF -DSTROVEX_BUILD_TOOLS=OFF -DSTROVEX_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
  else
    echo "SKIPPED: clang-tidy of tests/platform/host_checks.cpp (g++-multilib or googletest cannot be installed)"
  fi
fi
# Every project source in the compile commands, once (the test support is
# compiled for the tests and again for the fuzz targets), as pairs of its
# build directory and its path. The sources that get the path-sensitive
# analyzer (all but those under tests/, see tests/.clang-tidy) take by far
# the longest: they go first, the larger files first, so that no long file
# is left to run alone at the end.
mapfile -t tidy_items < <(python3 - "$lint_dir/compile_commands.json" "$ROOT" "$lint_exclude" <<'PY'
import json, os, re, sys
db, root, exclude = sys.argv[1], os.path.realpath(sys.argv[2]), re.compile(sys.argv[3])
seen = set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or exclude.search(rel) or path in seen:
        continue
    seen.add(path)
def order(path):
    return (os.path.relpath(path, root).startswith("tests/"), -os.path.getsize(path), path)
for path in sorted(seen, key=order):
    print(path)
PY
)
[ ${#tidy_items[@]} -gt 0 ] || { echo "clang-tidy: no source files in $lint_dir/compile_commands.json"; exit 1; }
tidy_pairs=()
for f in "${tidy_items[@]}"; do tidy_pairs+=("$lint_dir" "$f"); done
[ -n "$lint32_dir" ] && tidy_pairs+=("$lint32_dir" "$host_checks")
echo "clang-tidy: $(( ${#tidy_pairs[@]} / 2 )) files, $JOBS at a time"
logs=$lint_dir/tidy-logs
rm -rf "$logs"
mkdir -p "$logs"
export logs
# One log per file, shown only when clang-tidy finds something, so that
# parallel runs do not interleave their output.
if ! printf '%s\0' "${tidy_pairs[@]}" | xargs -0 -n 2 -P "$JOBS" sh -c '
    log=$logs/$(echo "$2" | tr / _).log
    clang-tidy -p "$1" --quiet "$2" >"$log" 2>&1 ||
      { grep -v -e "warnings\? generated\.\$" -e "^Suppressed [0-9]" -e "^Use -header-filter" "$log"; exit 1; }' clang-tidy-one; then
  echo "clang-tidy: findings above (.clang-tidy lists the checks)"
  exit 1
fi
echo "clang-format and clang-tidy: no findings"
