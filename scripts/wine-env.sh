# Sourced by every script that runs Windows programs (test, run, bench, wine-exec,
# wine-prefix): the Wine environment set in one place, and a virtual display.
#
#   mirvak_wine_env PREFIX     exports WINEPREFIX and Wine's quiet, offline settings;
#                              sets WINESERVER to the wineserver program
#   mirvak_start_xvfb SCREEN   starts Xvfb with one screen of SCREEN (WxHxDEPTH) on a
#                              display number the server picks itself, exports DISPLAY
#                              and sets mirvak_xvfb_pid; returns 1 when none starts
#   mirvak_stop_xvfb           ends that Xvfb

mirvak_wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko installer dialogs, and no menu entries on the host's desktop.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
  WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
}

mirvak_xvfb_pid=""

# Xvfb writes the number of the display it took to file descriptor 3 once it accepts
# clients, so no display number is guessed and no socket is waited for.
mirvak_start_xvfb() {
  local screen=$1 number_file number=""
  number_file=$(mktemp /tmp/mirvak-display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  mirvak_xvfb_pid=$!
  for _ in $(seq 100); do
    number=$(head -n 1 "$number_file")
    [ -n "$number" ] && break
    kill -0 "$mirvak_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$number" ]; then
    mirvak_stop_xvfb
    return 1
  fi
  export DISPLAY=:$number
}

mirvak_stop_xvfb() {
  if [ -n "$mirvak_xvfb_pid" ]; then
    kill "$mirvak_xvfb_pid" 2>/dev/null || true
    wait "$mirvak_xvfb_pid" 2>/dev/null || true
    mirvak_xvfb_pid=""
  fi
}
