#!/bin/sh
# The command-line tool as installed: under a fresh prefix it starts and
# finds its library without any environment, and its manual page is
# installed and names exactly the options that --help lists.
#   cli_install.sh BUILD MAN_PAGE_SOURCE
set -eu
build=$1
man_source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
tool="$tmp/prefix/bin/strovex"
[ -x "$tool" ] || { echo "no bin/strovex installed"; exit 1; }
if ! version=$(env -u LD_LIBRARY_PATH "$tool" --version 2>&1); then
  echo "the installed tool does not start: $version"
  exit 1
fi
# A copy moved elsewhere together with its library still runs: the run path
# is relative to the tool.
mv "$tmp/prefix" "$tmp/moved"
env -u LD_LIBRARY_PATH "$tmp/moved/bin/strovex" --version >/dev/null ||
  { echo "the installed tool does not start once its prefix is moved"; exit 1; }
man=$(find "$tmp/moved" -path '*/man1/strovex.1')
[ -n "$man" ] || { echo "no man1/strovex.1 installed"; exit 1; }
cmp -s "$man" "$man_source" || { echo "the installed manual page differs from $man_source"; exit 1; }

# Option names: --help's, and the manual page's (where - is written \-).
"$tmp/moved/bin/strovex" --help | grep -oE '(^|[ ,[])--?[a-z][a-z-]*' | sed 's/^[ ,[]//' | sort -u >"$tmp/help"
sed 's/\\-/-/g' "$man" | grep -oE '(^|[ ,[(]|\\fB)--?[a-z][a-z-]*' | sed 's/^\\fB//; s/^[ ,[(]//' | sort -u >"$tmp/man"
# Options of other programs in the examples (ffmpeg's -i, -f, -pix_fmt,
# -map, -c:a).
others='-(i|f|pix|map|c)'
grep -vxE -- "$others" "$tmp/help" >"$tmp/help.options" || true
grep -vxE -- "$others" "$tmp/man" >"$tmp/man.options" || true
[ -s "$tmp/help.options" ] || { echo "no options found in --help"; exit 1; }
if ! diff -u "$tmp/help.options" "$tmp/man.options"; then
  echo "the manual page and --help name different options (- --help, + manual page)"
  exit 1
fi
echo "installed tool starts from its prefix; its manual page names the $(wc -l <"$tmp/help.options") options of --help"
