#!/bin/sh
# mirvakscr-setup on a table of users' files: none, one without a list, one whose list
# lacks us, one that has us (disabled, by a full path), one linked elsewhere. --add is
# idempotent and changes only the lines it adds; --remove brings back every byte.
set -eu
setup=$1
work=$(mktemp -d /tmp/mirvakscr-setup-test.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
fail() { echo "setup_test: $*" >&2; failures=$((failures + 1)); }

# The system's list, as the app-defaults file holds it among other resources.
cat > "$work/app-defaults" <<'END'
*fade:			True
*programs:								      \
				maze --root				    \n\
- GL: 				superquadrics --root			    \n\
				qix --root -solid			    \n
*timeout:		0:10:00
END
export MIRVAKSCR_SETUP_APP_DEFAULTS="$work/app-defaults"
export HOME="$work/home"
entry='		  "MirvakScr"  mirvakscr --root			    \n'

run() { "$setup" "$@" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "$case: $* exited $?"; }; }
# The "programs" list of the user's file, one line each.
list() { awk '/^programs:/{p=1} p{print; if ($0 !~ /\\$/) exit}' "$HOME/.xscreensaver"; }

# 1. No file: the system's list with ours at its end; removed, no file again.
case=no-file
rm -rf "$HOME"; mkdir -p "$HOME"
run --add
[ -f "$HOME/.xscreensaver" ] || fail "$case: no file made"
list > "$work/list"
printf '%s\n' 'programs:								      \' \
  '				maze --root				    \n\' \
  '- GL: 				superquadrics --root			    \n\' \
  '				qix --root -solid			    \n\' "$entry" > "$work/expected"
cmp -s "$work/list" "$work/expected" || { diff "$work/expected" "$work/list" >&2 || true; fail "$case: list"; }
grep -q '^\*' "$HOME/.xscreensaver" && fail "$case: another resource of the system copied"
[ "$(stat -c %a "$HOME/.xscreensaver")" = 600 ] || fail "$case: not private"
cp "$HOME/.xscreensaver" "$work/once"
run --add
cmp -s "$work/once" "$HOME/.xscreensaver" || fail "$case: a second --add changed the file"
run --remove
[ -e "$HOME/.xscreensaver" ] && fail "$case: --remove left the file it made"

# 2.-5. Users' files: what --add must make of each (ours after the list's last line),
# and --remove must give back byte for byte.
printf 'mode:\t\trandom\nlock:\t\tTrue\n' > "$work/plain"
cat > "$work/listed" <<'END'
# XScreenSaver Preferences File
timeout:	0:10:00
programs:								      \
				maze --root				    \n\
  "My slides" glslideshow -root -file /pics/mirvakscr-demo/a.jpg \n\
-				qix --root -solid			    \n

pointerHysteresis:	10
END
cat > "$work/listed-added" <<'END'
# XScreenSaver Preferences File
timeout:	0:10:00
programs:								      \
				maze --root				    \n\
  "My slides" glslideshow -root -file /pics/mirvakscr-demo/a.jpg \n\
-				qix --root -solid			    \n\
		  "MirvakScr"  mirvakscr --root			    \n

pointerHysteresis:	10
END
cat > "$work/has-us" <<'END'
programs:	\
	maze --root \n\
-	"MirvakScr"  /usr/libexec/xscreensaver/mirvakscr --view fit \n\
	qix --root \n
fade: False
END
cat > "$work/has-us-removed" <<'END'
programs:	\
	maze --root \n\
	qix --root \n
fade: False
END
printf 'programs:\n' > "$work/empty-list"
printf 'programs:\\\n%s\n' "$entry" > "$work/empty-list-added"

for case in plain listed has-us empty-list; do
  rm -rf "$HOME"; mkdir -p "$HOME"
  cp "$work/$case" "$HOME/.xscreensaver"
  chmod 644 "$HOME/.xscreensaver"
  run --add
  case $case in
    plain)
      # The file as it was, then the system's list with ours.
      head -c "$(wc -c < "$work/plain")" "$HOME/.xscreensaver" | cmp -s - "$work/plain" ||
        fail "$case: the user's lines changed"
      list | tail -n 1 | grep -qF '"MirvakScr"  mirvakscr --root' || fail "$case: ours is not last"
      [ "$(list | wc -l)" -eq 5 ] || fail "$case: not the system's list with ours"
      ;;
    listed) cmp -s "$work/listed-added" "$HOME/.xscreensaver" ||
              { diff "$work/listed-added" "$HOME/.xscreensaver" >&2 || true; fail "$case: --add"; } ;;
    has-us) cmp -s "$work/has-us" "$HOME/.xscreensaver" || fail "$case: --add changed a file that has us" ;;
    empty-list) cmp -s "$work/empty-list-added" "$HOME/.xscreensaver" ||
                  { diff "$work/empty-list-added" "$HOME/.xscreensaver" >&2 || true; fail "$case: --add"; } ;;
  esac
  [ "$(stat -c %a "$HOME/.xscreensaver")" = 644 ] || fail "$case: mode changed"
  cp "$HOME/.xscreensaver" "$work/once"
  run --add
  cmp -s "$work/once" "$HOME/.xscreensaver" || fail "$case: a second --add changed the file"
  run --remove
  expected=$work/$case
  [ "$case" = has-us ] && expected=$work/has-us-removed
  cmp -s "$expected" "$HOME/.xscreensaver" ||
    { diff "$expected" "$HOME/.xscreensaver" >&2 || true; fail "$case: --remove did not give the file back"; }
  grep -q 'mirvakscr --' "$HOME/.xscreensaver" && fail "$case: a line of ours remains"
  run --remove
  cmp -s "$expected" "$HOME/.xscreensaver" || fail "$case: a second --remove changed the file"
done

# 6. A file linked elsewhere (a dotfile manager's) stays a link; its target changes.
case=link
rm -rf "$HOME"; mkdir -p "$HOME" "$work/dotfiles"
cp "$work/listed" "$work/dotfiles/xscreensaver"
ln -s "$work/dotfiles/xscreensaver" "$HOME/.xscreensaver"
run --add
[ -L "$HOME/.xscreensaver" ] || fail "$case: the link was replaced"
cmp -s "$work/listed-added" "$work/dotfiles/xscreensaver" || fail "$case: the target was not changed"
run --remove
cmp -s "$work/listed" "$work/dotfiles/xscreensaver" || fail "$case: --remove"

# 7. Bad usage: status 64, the file untouched; no HOME: the password database's home.
case=usage
for arguments in "" "--bogus" "--add --remove"; do
  # shellcheck disable=SC2086
  if "$setup" $arguments >/dev/null 2>&1; then fail "$case: \"$arguments\" accepted"; fi
  # shellcheck disable=SC2086
  "$setup" $arguments >/dev/null 2>&1 || [ $? -eq 64 ] || fail "$case: \"$arguments\" not status 64"
done
case=no-home
mine=$(getent passwd "$(id -u)" | cut -d: -f6)
env -u HOME "$setup" --remove > "$work/out" 2>&1 || fail "$case: exited $?"
grep -qF "$mine/.xscreensaver" "$work/out" || fail "$case: not the password database's home: $(cat "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "setup_test: all cases passed"
