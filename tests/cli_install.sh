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

# The methods and the parameter ranges --help takes from the stream library
# are the manual page's: every method --help lists is a .B entry of the
# manual's -m paragraph and no other, and every "(A to B, default C)" of an
# option is the manual's for that option.
"$tmp/moved/bin/strovex" --help >"$tmp/help.text"
sed -n 's/^    \([a-z][a-z0-9_]*\)  .*/\1/p' "$tmp/help.text" | sort >"$tmp/help.methods"
sed -n '/^\.BR \\-m /,/^\.TP/p' "$man" | sed -n 's/^\.B \([a-z0-9_]*\)$/\1/p' | sort >"$tmp/man.methods"
[ -s "$tmp/help.methods" ] || { echo "no methods found in --help"; exit 1; }
if ! diff -u "$tmp/help.methods" "$tmp/man.methods"; then
  echo "the manual page and --help name different methods (- --help, + manual page)"
  exit 1
fi
help_flat=$(tr '\n' ' ' <"$tmp/help.text" | tr -s ' ')
man_flat=$(sed 's/\\-/-/g' "$man" | tr '\n' ' ' | tr -s ' ')
ranges=0
for option in $(printf '%s\n' "$help_flat" | grep -oE -- '--[a-z-]+ N [^(]*\([0-9]+ to [0-9]+, default [0-9]+\)' |
  sed 's/ .*//'); do
  want=$(printf '%s\n' "$help_flat" | sed -E "s/.*$option N [^(]*\(([0-9]+ to [0-9]+, default [0-9]+)\).*/\1/")
  got=$(printf '%s\n' "$man_flat" | sed -nE "s/.*$option \" N\" [^(]*\(([0-9]+ to [0-9]+, default [0-9]+)\).*/\1/p")
  if [ "$want" != "$got" ]; then
    echo "$option: --help says ($want), the manual page (${got:-no range})"
    exit 1
  fi
  ranges=$((ranges + 1))
done
[ "$ranges" -gt 0 ] || { echo "no parameter ranges found in --help"; exit 1; }
echo "installed tool starts from its prefix; its manual page names the $(wc -l <"$tmp/help.options") options," \
  "$(wc -l <"$tmp/help.methods") methods and $ranges parameter ranges of --help"
