#!/usr/bin/env bash
# strovex in a pipe between two ffmpeg processes, for every method,
# 4:2:0 and 4:2:2, one frame per frame and one per field: ffmpeg must
# decode the stream (marked progressive, the right number of frames) and
# get exactly what strovex writes for the same clip as files.
set -euo pipefail
tool=$1
if ! command -v ffmpeg >/dev/null 2>&1 || ! command -v ffprobe >/dev/null 2>&1; then
  echo "ffmpeg is not installed: skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The method list of --help: the lines after "-m, --method" up to the next
# option.
methods=$("$tool" --help | awk '/^  -m, --method/ {m = 1; next} m && /^  -/ {m = 0} m && /^    [a-z]+ / {print $1}')
[ -n "$methods" ] || { echo "no methods in strovex --help"; exit 1; }
frames=6
fail=0
for pix in yuv420p yuv422p; do
  # Interlaced test clip: 50 progressive pictures a second woven into 25
  # top-field-first frames.
  generate() {
    ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=176x144:rate=50 -vf "interlace=scan=tff,format=$pix" \
      -frames:v $frames -f yuv4mpegpipe -
  }
  generate > "$dir/clip.y4m"
  for m in $methods; do
    for rate in frame field; do
      what="$m $pix --rate $rate"
      generate | "$tool" -q -m "$m" --rate $rate - - | \
        ffmpeg -v error -nostdin -f yuv4mpegpipe -i - -f rawvideo - > "$dir/piped.raw"
      "$tool" -q -m "$m" --rate $rate "$dir/clip.y4m" "$dir/out.y4m"
      ffmpeg -v error -nostdin -i "$dir/out.y4m" -f rawvideo - > "$dir/file.raw"
      per=$([ $pix = yuv420p ] && echo $((176 * 144 * 3 / 2)) || echo $((176 * 144 * 2)))
      want=$(( frames * per * $([ $rate = field ] && echo 2 || echo 1) ))
      got=$(stat -c %s "$dir/piped.raw")
      if [ "$got" != "$want" ]; then echo "FAIL $what: ffmpeg decoded $got bytes, expected $want"; fail=1; fi
      if ! cmp -s "$dir/piped.raw" "$dir/file.raw"; then echo "FAIL $what: pipe and file runs differ"; fail=1; fi
      order=$(ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 "$dir/out.y4m")
      if [ "$order" != "progressive" ]; then echo "FAIL $what: ffprobe says field order '$order'"; fail=1; fi
      rate_out=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$dir/out.y4m")
      want_rate=$([ $rate = field ] && echo 50/1 || echo 25/1)
      if [ "$rate_out" != "$want_rate" ]; then echo "FAIL $what: frame rate $rate_out, expected $want_rate"; fail=1; fi
      [ $fail -eq 0 ] && echo "ok $what"
    done
  done
done
exit $fail
