#!/usr/bin/env bash
# Builds the Debian package, with a maintainer of the test's own, and inspects it: the files it
# installs, what it depends on, and who it names as its maintainer.
set -euo pipefail
build=$1 work=$2
maintainer='Tessel Package Test <package-test@tessel.example.org>'
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work" -D CPACK_PACKAGE_CONTACT="$maintainer" >"$work/cpack.log") ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/tessel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tessel_*.deb in $(ls "$work")"
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tessel ./usr/bin/tesseld ./usr/bin/tesselconv ./usr/bin/tessellink ./usr/bin/machinesim \
            ./usr/share/tessel/tessel.hlp ./usr/share/tessel/tessel.presets ./usr/share/applications/tessel.desktop \
            ./usr/share/applications/tesselconv.desktop ./usr/share/icons/hicolor/scalable/apps/tessel.svg \
            ./usr/share/mime/packages/tessel.xml \
            ./usr/share/doc/tessel/copyright ./usr/share/doc/tessel/changelog.gz \
            ./usr/share/man/man1/tessel.1.gz ./usr/share/man/man1/tesselconv.1.gz \
            ./usr/share/man/man1/tessellink.1.gz ./usr/share/man/man1/machinesim.1.gz \
            ./usr/share/man/man1/tesseld.1.gz ./usr/share/doc/tessel/service-api.md \
            ./usr/lib/systemd/system/tesseld.service ./usr/lib/sysusers.d/tessel.conf ./etc/tessel/tesseld.conf; do
  grep -qxF "$path" <<<"$files" || fail "$path not in the package"
done
# Nothing of the build or the tests: no libraries, headers or test programs; and no machine
# configuration in /etc/tessel, which would start the service on every PC.
stray=$(grep -vE '^\./(usr/(bin/(tessel|tesseld|tesselconv|tessellink|machinesim)|share/(tessel|applications|icons|mime|man|doc)(/.*)?|lib/(systemd/system/tesseld\.service|sysusers\.d/tessel\.conf))|etc/tessel/tesseld\.conf)$|/$' <<<"$files" || true)
[ -z "$stray" ] || fail "unexpected files: $stray"

[ "$(dpkg-deb -f "$deb" Package)" = tessel ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libqt6sql6 libqt6sql6-sqlite qt6-qpa-plugins libc6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "$needed not a dependency"
done
# The service's user is made by systemd-sysusers, in whichever package it comes.
grep -qE '(^|, )systemd \| systemd-standalone-sysusers \| systemd-sysusers(,|$)' <<<"$depends" ||
  fail "no dependency on systemd-sysusers"
for unwanted in lrzsz -dev gtest googletest cmake clang xvfb; do
  ! grep -q -- "$unwanted" <<<"$depends" || fail "$unwanted is a dependency"
done

# The maintainer given to cpack names the package and signs its changelog, whose newest entry
# is this version.
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer is $(dpkg-deb -f "$deb" Maintainer)"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
changelog=$(gzip -dc "$unpacked/usr/share/doc/tessel/changelog.gz")
version=$(dpkg-deb -f "$deb" Version)
head -n1 <<<"$changelog" | grep -qF "tessel ($version) " || fail "the changelog's newest entry is not $version"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog is not signed by $maintainer"
rm -rf "$unpacked"
echo "package $(basename "$deb") complete"
