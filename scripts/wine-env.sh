# Sourced by every script that runs Windows programs (test, mutate, run, bench,
# wine-exec, wine-prefix): the Wine environment set in one place, and a virtual display.
#
#   mirvak_wine_env PREFIX     exports WINEPREFIX and Wine's quiet, offline settings;
#                              sets WINESERVER to the wineserver program
#   mirvak_start_xvfb SCREEN   starts Xvfb with one screen of SCREEN (WxHxDEPTH) on a
#                              display number the server picks itself, exports DISPLAY
#                              and sets mirvak_xvfb_pid; returns 1 when none starts
#   mirvak_stop_xvfb           ends that Xvfb
#   wine_session_begin ROOT LOG_DIR [--keep-prefix]
#                              the Windows tests' session: a 1024 x 768 display, a fresh
#                              prefix in ROOT/build/wine-prefix (the existing one kept with
#                              --keep-prefix) and its persistent part (below), ended by
#                              wine_session_end (or on exit); returns 1 without a display
#   mirvak_wine_session_up ROOT
#                              the persistent part, once per prefix and display: a
#                              persistent wineserver, Wine's services started with
#                              WINEDEBUG=-all and their output discarded, and the
#                              keep-alive; does nothing when they are up already. Every
#                              way of running a Windows test comes through here first
#                              (scripts/wine-exec calls it), so a test's log holds only its
#                              own processes' lines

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

mirvak_wine_session_up() {
  local root=$1 marker lock_fd keepalive pid display
  marker=$WINEPREFIX/.mirvak-session
  [ -d "$WINEPREFIX" ] || return 1
  # One caller at a time: parallel test programs must not start the services twice.
  exec {lock_fd}>"$WINEPREFIX/.mirvak-session.lock"
  flock "$lock_fd"
  pid="" display=""
  if [ -f "$marker" ]; then
    { read -r pid; read -r display; } <"$marker"
  fi
  if [ -n "$pid" ] && [ "$display" = "${DISPLAY:-}" ] && kill -0 "$pid" 2>/dev/null; then
    exec {lock_fd}>&-
    return 0
  fi
  # A session on another display (or none) is of no use: its desktop is gone.
  if [ -n "$pid" ] && [ "$display" != "${DISPLAY:-}" ]; then "$WINESERVER" -k 2>/dev/null {lock_fd}>&- || true; fi
  # A persistent wineserver keeps each test program's start short.
  # (The lock's descriptor is closed in each long-lived child, or it would hold the lock.)
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 {lock_fd}>&-
  # Wine's long-lived services, started now with their own output discarded: started
  # by a test program instead, they would inherit its pipe and its WINEDEBUG, write
  # into its log and start and stop around each program.
  WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1 {lock_fd}>&- || true
  # Keep the desktop process alive too, or every GUI test program starts one. Its own
  # session, so that a test's timeout, which ends the test's process group, spares it.
  keepalive=$root/build/windows/tools/wine_keepalive.exe
  rm -f "$marker"
  if [ -f "$keepalive" ]; then
    WINEDEBUG=-all setsid sh -c 'echo $$ >"$1"; exec wine "$2"' sh "$marker.pid" "$keepalive" \
      </dev/null >/dev/null 2>&1 {lock_fd}>&- &
    for _ in $(seq 50); do
      [ -s "$marker.pid" ] && break
      sleep 0.1
    done
    pid=$(cat "$marker.pid" 2>/dev/null)
    rm -f "$marker.pid"
    [ -n "$pid" ] && printf '%s\n%s\n' "$pid" "${DISPLAY:-}" >"$marker"
  fi
  exec {lock_fd}>&-
  return 0
}

wine_session_begin() {
  local root=$1 log_dir=$2 keep_prefix=${3:-}
  trap wine_session_end EXIT
  mirvak_start_xvfb 1024x768x24 || return 1
  mirvak_wine_env "$root/build/wine-prefix"
  export MIRVAK_WINEPREFIX=$WINEPREFIX
  if [ "$keep_prefix" != "--keep-prefix" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$root/scripts/wine-prefix" "$WINEPREFIX" >"$log_dir/wine-prefix.log" 2>&1 ||
      { tail -20 "$log_dir/wine-prefix.log"; }
  fi
  mirvak_wine_session_up "$root"
  # A Japanese locale of our own for the locale-dependent tests.
  local locale_dir=$root/build/locale
  if [ ! -d "$locale_dir/ja_JP.UTF-8" ]; then
    mkdir -p "$locale_dir"
    localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" >/dev/null 2>&1 || true
  fi
  export MIRVAK_JA_LOCPATH=$locale_dir
}

# Ends the session: every Wine process of the prefix (the keep-alive too) and the display.
wine_session_end() {
  if [ -n "${WINESERVER:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ]; then rm -f "$WINEPREFIX/.mirvak-session"; fi
  mirvak_stop_xvfb
}
