#!/bin/sh
# scripts/demo as a user runs it from another directory: the build's
# progress is shown (on standard error), --out DIR is taken relative to the
# caller's directory, and the table comes on standard output.
#   cli_demo_script.sh REPOSITORY
set -eu
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
if ! "$repo/scripts/demo" -q --out here >"$tmp/out.txt" 2>"$tmp/err.txt"; then
  echo "scripts/demo failed:"
  tail -n 20 "$tmp/err.txt"
  exit 1
fi
[ -f "$tmp/here/contact-sheet.png" ] || [ -f "$tmp/here/input.y4m" ] ||
  { echo "--out here did not write into the caller's directory ($tmp/here)"; exit 1; }
[ ! -e "$repo/here" ] || { echo "--out here wrote into the repository"; exit 1; }
grep -q '^| motion | ' "$tmp/out.txt" || { echo "no table on standard output"; cat "$tmp/out.txt"; exit 1; }
grep -qE 'Built target|\[ *[0-9]+%\]|ninja' "$tmp/err.txt" ||
  { echo "no build progress shown:"; cat "$tmp/err.txt"; exit 1; }
echo "scripts/demo shows its build and writes --out relative to the caller"
