# Shared by the scripts: the repository root, the job count, and package
# installation for what a fresh machine lacks.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export STROVEX_TEST_ROUNDS=${STROVEX_TEST_ROUNDS:-1}

_apt_updated=0
# ensure_packages PKG...: installs the Debian packages that are missing.
# Returns nonzero (and says why in one line) when they cannot be installed.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo="sudo -n"; else
      echo "cannot install ${missing[*]}: not root and no sudo" >&2
      return 1
    fi
  fi
  if [ $_apt_updated -eq 0 ]; then
    $sudo apt-get update -qq >/dev/null 2>&1 || true
    _apt_updated=1
  fi
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
    echo "cannot install ${missing[*]} with apt-get" >&2
    return 1
  fi
}

# configure_and_build DIR [cmake args...]: with STROVEX_WERROR=ON in the
# environment (scripts/test sets it) warnings are errors in the build.
# With build_targets set (an array of target names) only those targets and
# what they need are built, else everything.
configure_and_build() {
  local dir=$1
  shift
  local werror=()
  [ "${STROVEX_WERROR:-}" = ON ] && werror=(-DSTROVEX_WERROR=ON)
  cmake -S "$ROOT" -B "$ROOT/$dir" "${werror[@]}" "$@" >/dev/null
  local targets=()
  local t
  for t in ${build_targets[@]+"${build_targets[@]}"}; do targets+=(--target "$t"); done
  cmake --build "$ROOT/$dir" -j "$JOBS" ${targets[@]+"${targets[@]}"}
}

# The flags of the sanitizer builds (RelWithDebInfo): the code at -O1 with
# line tables only (-g1: the reports still name file and line), and the
# test programs' own sources (tests/test_*.cpp) unoptimised. At -O2 -g the
# two sanitizer builds took twice the time, most of it in the GoogleTest
# sources; the sanitizers check every access at -O0 as well.
sanitizer_build_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                       "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DSTROVEX_TEST_OPTIMIZE=-O0)

run_ctest() {
  ctest --test-dir "$ROOT/$1" -j "$JOBS" --output-on-failure --timeout 900 "${@:2}"
}

# ensure_foreign_arch ARCH: lets apt install packages of ARCH (e.g. i386).
ensure_foreign_arch() {
  { [ "$(dpkg --print-architecture 2>/dev/null)" = "$1" ] || dpkg --print-foreign-architectures 2>/dev/null | grep -qx "$1"; } &&
    return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo="sudo -n"; else
      echo "cannot add the $1 architecture: not root and no sudo" >&2
      return 1
    fi
  fi
  $sudo dpkg --add-architecture "$1" || { echo "cannot add the $1 architecture" >&2; return 1; }
  _apt_updated=0
}
