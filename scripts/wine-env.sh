# Sourced by every script that runs Windows programs (test, mutate, run, bench,
# wine-exec, wine-prefix): the Wine environment set in one place, and a virtual display.
#
#   mirvak_wine_env PREFIX     exports WINEPREFIX and Wine's quiet, offline settings;
#                              sets WINESERVER to the wineserver program
#   mirvak_start_xvfb SCREEN   starts Xvfb with one screen of SCREEN (WxHxDEPTH) on a
#                              display number the server picks itself, exports DISPLAY
#                              and sets mirvak_xvfb_pid; returns 1 when none starts
#   mirvak_stop_xvfb           ends that Xvfb
#   wine_session_begin ROOT LOG_DIR
#                              the Windows tests' session: a 1024 x 768 display and a
#                              fresh prefix in ROOT/build/wine-prefix, ended by
#                              wine_session_end (or on exit); returns 1 without a display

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

wine_session_begin() {
  local root=$1 log_dir=$2
  trap wine_session_end EXIT
  mirvak_start_xvfb 1024x768x24 || return 1
  mirvak_wine_env "$root/build/wine-prefix"
  export MIRVAK_WINEPREFIX=$WINEPREFIX
  "$root/scripts/wine-prefix" "$WINEPREFIX" >"$log_dir/wine-prefix.log" 2>&1 ||
    { tail -20 "$log_dir/wine-prefix.log"; }
  # A persistent wineserver keeps each test program's start short.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  # Start Wine's long-lived services now, with their output discarded: started by a
  # test program instead, they would inherit CTest's pipe and hold it open.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Keep the desktop process alive too, or every GUI test program starts one.
  wine "$root/build/windows/tools/wine_keepalive.exe" </dev/null >/dev/null 2>&1 &
  # A Japanese locale of our own for the locale-dependent tests.
  local locale_dir=$root/build/locale
  if [ ! -d "$locale_dir/ja_JP.UTF-8" ]; then
    mkdir -p "$locale_dir"
    localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" >/dev/null 2>&1 || true
  fi
  export MIRVAK_JA_LOCPATH=$locale_dir
}

wine_session_end() {
  if [ -n "${WINESERVER:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  mirvak_stop_xvfb
}
