#!/bin/sh
# The .deb as a user gets it: lintian finds nothing to warn of; installed (into a
# scratch root of its own, with dpkg) its manual pages are found; an ordinary user's
# mirvakscr-setup --add puts it in their list, and the real daemon, told to select it,
# runs it and sees it die of its SIGTERM; --remove gives the user's file back byte for
# byte, and removing the package leaves none of its files.
set -eu
build=$1
work=$(mktemp -d /tmp/mirvakscr-install.XXXXXX)
# The daemon's user must reach the installed files and its home.
chmod 755 "$work"
xvfb_pid=
daemon_pid=
cleanup() {
  [ -z "$daemon_pid" ] || kill "$daemon_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; [ ! -f "$work/home/daemon.log" ] || tail -n 30 "$work/home/daemon.log" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
chmod -R a+rX "$work/package"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }
  grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports"
else
  echo "install_test: no lintian, the package is not checked"
fi

# dpkg with a database of the scratch root's own: no maintainer script to run, and the
# dependencies are the host's business, not this root's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
chmod -R a+rX "$root"
for page in mirvakscr mirvak mirvakscr-setup; do
  found=$(MANPATH="$root/usr/share/man" man -w "$page" 2>/dev/null) || fail "man -w $page found nothing"
  case $found in "$root"/*) ;; *) fail "man -w $page: $found" ;; esac
done
[ -f "$root/usr/share/doc/mirvakscr/copyright" ] || fail "no copyright file"
zcat "$root/usr/share/doc/mirvakscr/changelog.Debian.gz" | head -n 1 |
  grep -qF "mirvakscr ($(dpkg-deb -f "$deb" Version))" || fail "changelog.Debian is not of this version"

# The daemon's user, unprivileged when the test runs as root (the daemon starts no
# module for root), with its usual settings and one display mode of its own.
home=$work/home
mkdir -p "$home"
as_user=
if [ "$(id -u)" -eq 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
cat > "$home/.xscreensaver" <<'END'
mode:		one
selected:	0
splash:		False
fade:		False
unfade:		False
lock:		False
cycle:		0:00:00
timeout:	0:30:00
programs:								      \
				maze --root				    \n

pointerHysteresis:	10
END
cp "$home/.xscreensaver" "$work/settings-before"
[ -z "$as_user" ] || chown -R 65534:65534 "$home"
user_env="env -i HOME=$home USER=nobody LOGNAME=nobody PATH=$root/usr/bin:/usr/bin:/bin"
# shellcheck disable=SC2086
$as_user $user_env mirvakscr-setup --add >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "--add"; }
grep -q 'mirvakscr --root' "$home/.xscreensaver" || fail "--add did not add the module"

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(cat "$work/display")

# The daemon looks for modules in its own folder first, then on PATH: the scratch
# root's folder stands for /usr/libexec/xscreensaver.
# shellcheck disable=SC2086
$as_user env -i HOME="$home" USER=nobody LOGNAME=nobody \
  PATH="$root/usr/libexec/xscreensaver:/usr/bin:/bin" DISPLAY="$display" \
  xscreensaver --no-splash --log "$home/daemon.log" >/dev/null 2>&1 &
daemon_pid=$!
command() { DISPLAY=$display xscreensaver-command "$@" >/dev/null 2>&1; }
for _ in $(seq 50); do command -time && break; sleep 0.1; done
command -time || fail "the daemon did not answer"

# The module is the list's second entry, after the user's own.
command -select 2 || fail "-select 2"
# The daemon logs each start: 'N: forked "COMMAND" in pid PID on window ...'.
module=
for _ in $(seq 50); do
  module=$(sed -n 's/.*forked "mirvakscr --root" in pid \([0-9]*\).*/\1/p' "$home/daemon.log" | tail -n 1)
  [ -n "$module" ] && break
  sleep 0.1
done
[ -n "$module" ] || fail "the daemon started no module"
[ "$(readlink "/proc/$module/exe")" = "$root/usr/libexec/xscreensaver/mirvakscr" ] ||
  fail "the module running is not the installed one: $(readlink "/proc/$module/exe")"
# Drawing: the screen is mostly not black.
drawn=0
for _ in $(seq 30); do
  drawn=$(xwd -root -silent -display "$display" | tail -c 1228800 | tr -d '\000' | wc -c)
  [ "$drawn" -gt 300000 ] && break
  sleep 0.1
done
[ "$drawn" -gt 300000 ] || fail "the screen stays black ($drawn bytes not zero)"
kill -0 "$module" || fail "the module ended"
# Switched to the user's other display mode, the daemon stops the module and waits
# for it: it logs how it ended.
command -select 1 || fail "-select 1"
for _ in $(seq 30); do
  grep -q "$module.*SIGTERM" "$home/daemon.log" && break
  sleep 0.1
done
grep "$module" "$home/daemon.log" | grep -q "exited normally with SIGTERM" ||
  fail "the daemon did not see the module die of SIGTERM"
command -deactivate || fail "-deactivate"
grep -q "not found" "$home/daemon.log" && fail "the daemon missed a program"

# shellcheck disable=SC2086
$as_user $user_env mirvakscr-setup --remove >"$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "--remove"; }
cmp -s "$work/settings-before" "$home/.xscreensaver" || fail "--remove did not give the file back"
dpkg --root="$root" -r mirvakscr >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
if [ -d "$root/usr" ] && [ -n "$(find "$root/usr" -type f)" ]; then
  fail "files left after dpkg -r: $(find "$root/usr" -type f)"
fi
grep -q mirvakscr "$home/.xscreensaver" && fail "a line of ours remains"
echo "install_test: $(basename "$deb") installed, selected, stopped and removed"
