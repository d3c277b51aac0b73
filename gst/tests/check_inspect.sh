#!/usr/bin/env bash
# gst-inspect-1.0 lists strovexdeinterlace with its properties, values and
# defaults, from the build tree (PLUGIN_DIR) and from a copy installed out
# of BUILD_DIR into a scratch prefix (the plugin then finds
# libstrovex_stream and libstrovex through its RPATH); gst-launch-1.0 runs
# it behind videotestsrc.
#   check_inspect.sh PLUGIN_DIR BUILD_DIR
set -euo pipefail
plugin_dir=$1
build_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export GST_REGISTRY=$tmp/registry.bin

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The lines of property $2 in inspect output $1.
block() { awk -v p="$2" '/^  [a-z]/ { on = ($1 == p) } on' <<<"$1"; }

check() {
  local dir=$1 out
  out=$(GST_PLUGIN_PATH=$dir gst-inspect-1.0 strovexdeinterlace 2>&1) || fail "gst-inspect-1.0 with $dir: $out"
  grep -q "Filename *$dir/libgststrovex.so" <<<"$out" || fail "the plugin was not loaded from $dir"
  local row prop values default
  for row in 'method:double blend sixtap motion area mocomp:3, "motion"' 'fields:all top bottom auto:0, "all"' \
    'tff:auto tff bff:0, "auto"' 'mode:auto interlaced disabled:0, "auto"' 'chroma-fix:auto on off:0, "auto"'; do
    IFS=: read -r prop values default <<<"$row"
    local b
    b=$(block "$out" "$prop")
    [ -n "$b" ] || fail "no property $prop"
    grep -q "Default: $default" <<<"$b" || fail "$prop: default is not $default"
    for v in $values; do
      grep -Eq "\([0-9]+\): $v +- " <<<"$b" || fail "$prop has no value $v"
    done
  done
  # The parameters' ranges are the stream library's (the element's tests
  # compare them with its table).
  block "$out" comb-threshold | grep -q "Range: 0 - [0-9]* Default: 16" || fail "comb-threshold range or default"
  block "$out" edge-weight | grep -q "Range: 0 - [0-9]* Default: 16" || fail "edge-weight range or default"
  block "$out" qos | grep -q "Boolean. Default: true" || fail "qos: no boolean with default true"
  grep -q "License *BSD" <<<"$out" || fail "the plugin's licence is not BSD"
  for prop in mode tff; do
    block "$out" "$prop" | grep -Eq "\([0-9]+\): detect +- " || fail "$prop has no value detect"
  done
  # The plugin's second element.
  local analysis
  analysis=$(GST_PLUGIN_PATH=$dir gst-inspect-1.0 strovexfieldanalysis 2>&1) || fail "gst-inspect-1.0 strovexfieldanalysis: $analysis"
  grep -q "interlace-mode: mixed" <<<"$analysis" || fail "no strovexfieldanalysis with mixed source caps in $dir"
}

check "$(cd "$plugin_dir" && pwd)"
cmake --install "$build_dir" --prefix "$tmp/prefix" >/dev/null
installed=$(dirname "$(find "$tmp/prefix" -name libgststrovex.so)")
if [ ! -d "$installed" ] || [ "$(basename "$installed")" != gstreamer-1.0 ]; then
  fail "no installed plugin in .../gstreamer-1.0"
fi
check "$installed"

GST_PLUGIN_PATH=$plugin_dir gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=320,height=240 \
  ! strovexdeinterlace mode=interlaced ! fakesink >/dev/null || fail "gst-launch-1.0 videotestsrc ! strovexdeinterlace"
GST_PLUGIN_PATH=$plugin_dir gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=320,height=240 \
  ! strovexfieldanalysis ! strovexdeinterlace mode=detect tff=detect ! fakesink >/dev/null ||
  fail "gst-launch-1.0 videotestsrc ! strovexfieldanalysis ! strovexdeinterlace mode=detect"
echo "strovexdeinterlace and strovexfieldanalysis: inspected in the build tree and installed, and run"
