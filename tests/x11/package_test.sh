#!/bin/sh
# cmake --install into a scratch prefix and cpack into a scratch folder: the module in
# libexec/xscreensaver, its option description, mirvak in bin, and a .deb holding them
# under /usr that depends on the X libraries the module links.
set -eu
build=$1
work=$(mktemp -d /tmp/mirvakscr-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in libexec/xscreensaver/mirvakscr bin/mirvak; do
  [ -x "$work/prefix/$f" ] || fail "cmake --install did not put $f in place"
done
[ -f "$work/prefix/share/xscreensaver/config/mirvakscr.xml" ] || fail "no mirvakscr.xml"
"$work/prefix/libexec/xscreensaver/mirvakscr" -help | grep -q -- '-window-id' || fail "installed module does not run"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/libexec/xscreensaver/mirvakscr ./usr/share/xscreensaver/config/mirvakscr.xml ./usr/bin/mirvak; do
  grep -q " $f\$" "$work/contents" || fail "$f missing from the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libx11-6 libxext6 libc6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
echo "package_test: $(basename "$deb"), Depends: $depends"
