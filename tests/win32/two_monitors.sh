#!/usr/bin/env bash
# Runs a Windows program on a display of two monitors side by side, 1280 x 800 and
# 1024 x 768 to its right, as Xinerama heads of one Xephyr server (Wine sees X heads as
# monitors). Xephyr shows its screens in a window of another server: an Xvfb of its own.
# The program runs in a copy of the test prefix with a wineserver of its own, so the
# session the other Windows tests share (its display, desktop and settings file) is left
# as it is; the copy, both servers and every Wine process of the copy end afterwards.
#
#   two_monitors.sh SOURCE_ROOT PROGRAM [ARGS...]
set -uo pipefail
root=$1
shift
. "$root/scripts/wine-env.sh"

work=$(mktemp -d /tmp/mirvak-two-monitors.XXXXXX)
copy_prefix=$work/prefix
mirvak_wine_env "$copy_prefix"
xephyr_pid=""
finish() {
  if [ -d "$copy_prefix" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  if [ -n "$xephyr_pid" ]; then
    kill "$xephyr_pid" 2>/dev/null || true
    wait "$xephyr_pid" 2>/dev/null || true
  fi
  mirvak_stop_xvfb
  rm -rf "$work"
}
trap finish EXIT

source_prefix=${MIRVAK_WINEPREFIX:-$root/build/wine-prefix}
[ -f "$source_prefix/system.reg" ] || { echo "two_monitors.sh: no test prefix at $source_prefix" >&2; exit 1; }

mirvak_start_xvfb 2304x800x24 || { echo "two_monitors.sh: Xvfb did not start" >&2; exit 1; }
# Xephyr, like Xvfb, writes the number of the display it took once it accepts clients.
# -origin places the screen after it in the Xinerama layout.
number_file=$work/xephyr-display
Xephyr -displayfd 3 -nolisten tcp -screen 1280x800 -origin 1280,0 -screen 1024x768 +xinerama \
  3>"$number_file" >"$work/xephyr.log" 2>&1 &
xephyr_pid=$!
number=""
for _ in $(seq 100); do
  number=$(head -n 1 "$number_file" 2>/dev/null)
  [ -n "$number" ] && break
  kill -0 "$xephyr_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "two_monitors.sh: Xephyr did not start" >&2
  cat "$work/xephyr.log" >&2
  exit 1
fi
export DISPLAY=:$number

# The copy leaves out the session marker of the prefix it came from.
cp -a "$source_prefix" "$copy_prefix" || { echo "two_monitors.sh: cannot copy $source_prefix" >&2; exit 1; }
rm -f "$copy_prefix"/.mirvak-session*
export MIRVAK_WINEPREFIX=$copy_prefix
"$root/scripts/wine-exec" "$@"
status=$?
exit $status
