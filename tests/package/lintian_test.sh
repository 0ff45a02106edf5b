#!/usr/bin/env bash
# Runs lintian, Debian's package checker, on the package package_deb built: no error and no
# warning (pedantic and informational notes may stay), and the programs hardened as Debian
# hardens its own.
set -euo pipefail
work=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
debs=("$work"/tessel_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $work"

report=$(lintian --display-info --fail-on none "${debs[0]}" 2>&1) || fail "lintian did not run: $report"
echo "$report"
complaints=$(grep -E '^[EW]: ' <<<"$report" || true)
[ -z "$complaints" ] || fail "lintian: $complaints"

# Position-independent, with read-only relocations bound at start: lintian notes any program
# that is not. Its note on fortified functions cannot be taken as it stands: a program whose
# every read or copy has a length the compiler cannot know, or one it proves in bounds, calls
# nothing fortified although it was built so. So every program must call the stack
# protector's check, and the programs together must call fortified functions somewhere.
unhardened=$(grep -E ': hardening-no-(relro|bindnow|pie) ' <<<"$report" || true)
[ -z "$unhardened" ] || fail "lintian: $unhardened"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "${debs[0]}" "$root"
fortified=0
for program in tessel tesseld tesselconv tessellink machinesim; do
  calls=$(nm -D --undefined-only "$root/usr/bin/$program")
  grep -qw __stack_chk_fail <<<"$calls" || fail "$program is built without the stack protector"
  fortified=$((fortified + $(grep -cE ' __[a-z0-9_]+_chk(@|$)' <<<"$calls" || true)))
done
[ "$fortified" -gt 0 ] || fail "no program calls a fortified function: built without _FORTIFY_SOURCE"
echo "lintian: no error, no warning; programs hardened"
