#!/usr/bin/env bash
# mirvak.exe under Wine, interrupted while it writes a frame: Wine hands the SIGINT to
# the program as Ctrl+C, and the program's console handler must remove the temporary
# file and end it with status 130.
#   wine_interrupt_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
. "$source_dir/scripts/wine-env.sh"
mirvak_wine_env "${MIRVAK_WINEPREFIX:-$source_dir/build/wine-prefix}"
work=$(mktemp -d "$build_dir/tests/tools/wine-interrupt.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# 1500 x 1000 colour frames: 4.5 MB each, so that most of the run is spent writing.
wine "$build_dir/tools/make_sample.exe" "$work/big.bmp" 1500 1000 </dev/null >/dev/null 2>&1 ||
  fail "make_sample.exe did not run"
wine "$build_dir/tools/mirvak/mirvak.exe" dissolve "$work/big.bmp" "$work/frames" --steps 100000 \
  </dev/null >/dev/null 2>&1 &
launcher=$!
caught=0
for _ in $(seq 600); do
  if ls "$work/frames" 2>/dev/null | grep -q '\.tmp-'; then caught=1; break; fi
  sleep 0.05
done
[ "$caught" -eq 1 ] || { kill "$launcher" 2>/dev/null; fail "no temporary file appeared in 30 s"; }
# The Windows process is the one whose command line names the frames folder.
program=$(pgrep -f "mirvak.exe dissolve .*$(basename "$work")/big.bmp" | head -n 1)
[ -n "$program" ] || fail "the program's process was not found"
kill -INT "$program"
wait "$launcher"
status=$?
left=$(ls "$work/frames" | grep '\.tmp-' || true)
[ "$status" -eq 130 ] || fail "exit status $status, not 130"
[ -z "$left" ] || fail "the temporary file was left: $left"
echo "interrupted with $(ls "$work/frames" | wc -l) frames written, status 130, no temporary file"
