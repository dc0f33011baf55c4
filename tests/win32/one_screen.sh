#!/usr/bin/env bash
# Runs a Windows program on a display of one screen of the given size (WxHxDEPTH), an
# Xvfb of its own, in a copy of the test prefix with a wineserver of its own, so the
# session the other Windows tests share (its 1024 x 768 display, desktop and settings
# file) is left as it is; the copy, the server and every Wine process of the copy end
# afterwards.
#
#   one_screen.sh SOURCE_ROOT SCREEN PROGRAM [ARGS...]
set -uo pipefail
root=$1
screen=$2
shift 2
. "$root/scripts/wine-env.sh"

work=$(mktemp -d /tmp/mirvak-one-screen.XXXXXX)
copy_prefix=$work/prefix
mirvak_wine_env "$copy_prefix"
finish() {
  if [ -d "$copy_prefix" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  mirvak_stop_xvfb
  rm -rf "$work"
}
trap finish EXIT

source_prefix=${MIRVAK_WINEPREFIX:-$root/build/wine-prefix}
[ -f "$source_prefix/system.reg" ] || { echo "one_screen.sh: no test prefix at $source_prefix" >&2; exit 1; }
mirvak_start_xvfb "$screen" || { echo "one_screen.sh: Xvfb did not start" >&2; exit 1; }
# The copy leaves out the session marker of the prefix it came from.
cp -a "$source_prefix" "$copy_prefix" || { echo "one_screen.sh: cannot copy $source_prefix" >&2; exit 1; }
rm -f "$copy_prefix"/.mirvak-session*
export MIRVAK_WINEPREFIX=$copy_prefix
"$root/scripts/wine-exec" "$@"
