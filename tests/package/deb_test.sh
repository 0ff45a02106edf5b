#!/usr/bin/env bash
# Builds the Debian package and inspects it: the files it installs and what it depends on.
set -euo pipefail
build=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/tessel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tessel_*.deb in $(ls "$work")"
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tessel ./usr/bin/tesselconv ./usr/bin/tessellink ./usr/bin/machinesim \
            ./usr/share/tessel/tessel.hlp ./usr/share/applications/tessel.desktop \
            ./usr/share/applications/tesselconv.desktop ./usr/share/icons/hicolor/scalable/apps/tessel.svg \
            ./usr/share/man/man1/tessel.1 ./usr/share/man/man1/tesselconv.1 \
            ./usr/share/man/man1/tessellink.1 ./usr/share/man/man1/machinesim.1; do
  grep -qxF "$path" <<<"$files" || fail "$path not in the package"
done
# Nothing of the build or the tests: no libraries, headers or test programs.
stray=$(grep -vE '^\./usr/(bin/(tessel|tesselconv|tessellink|machinesim)|share/(tessel|applications|icons|man|doc)(/.*)?)$|/$' <<<"$files" || true)
[ -z "$stray" ] || fail "unexpected files: $stray"

[ "$(dpkg-deb -f "$deb" Package)" = tessel ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libqt6sql6 libqt6sql6-sqlite qt6-qpa-plugins libc6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "$needed not a dependency"
done
for unwanted in lrzsz -dev gtest googletest cmake clang xvfb; do
  ! grep -q -- "$unwanted" <<<"$depends" || fail "$unwanted is a dependency"
done
echo "package $(basename "$deb") complete"
