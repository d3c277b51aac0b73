#!/bin/sh
# Makes the wine prefix that WINEPREFIX names, unless it is already there,
# without any dialog: no runtime installers (WINEDLLOVERRIDES leaves out
# mscoree and mshtml), no desktop entries, no display needed. wineserver
# writes the registry only when it exits, so the prefix is complete once the
# server has gone.
#   wine_prefix.sh WINE
set -eu
wine=$1
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=},winemenubuilder.exe=d"
export WINEDEBUG=-all
# The server that belongs to this loader (/usr/lib/wine/wine64 beside
# /usr/lib/wine/wineserver, /usr/bin/wine beside /usr/bin/wineserver).
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || true)
complete() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] &&
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]
}
boot() {
  "$wine" wineboot --init </dev/null || true
  if [ -n "$server" ]; then
    "$server" -w
  else
    # No server program to wait for: it exits a few seconds after its last
    # client.
    i=0
    while ! complete && [ $i -lt 60 ]; do sleep 1; i=$((i + 1)); done
  fi
}
if ! complete; then
  start=$(date +%s)
  boot
  # A first boot on a fresh machine has been seen to return at once with
  # half a prefix; a second boot completes it.
  complete || boot
  if ! complete; then
    echo "wineboot left an incomplete prefix in $WINEPREFIX:"
    ls -A "$WINEPREFIX" || true
    exit 1
  fi
  echo "made the wine prefix $WINEPREFIX in $(( $(date +%s) - start ))s"
fi
"$wine" cmd /c exit 0 </dev/null
