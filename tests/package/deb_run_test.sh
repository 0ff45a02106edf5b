#!/usr/bin/env bash
# Unpacks the Debian package into a folder (as dpkg would under /) and starts Tessel from
# there as an ordinary user: its program folder is not writable, so it keeps its files in the
# user's configuration folder, and it ends cleanly on SIGTERM.
set -euo pipefail
work=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
debs=("$work"/tessel_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $work"

scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
root=$scratch/root home=$scratch/home
mkdir -p "$home"
dpkg -x "${debs[0]}" "$root"
chmod -R a-w "$root/usr"

# root may write anywhere, so the program would see its folder as writable: run it as nobody.
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
  "${run_as[@]}" "$root/usr/bin/tessel" >"$scratch/out.log" 2>&1 &
pid=$!

config=$home/.config/tessel/tessel.tesselcfg
for _ in $(seq 1200); do
  [ -s "$config" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/out.log" >&2; fail "tessel ended before writing its configuration"; }
  sleep 0.1
done
[ -s "$config" ] || { cat "$scratch/out.log" >&2; fail "no default configuration in the user folder"; }
grep -q '\[' "$config" || fail "configuration holds no section"
beside=$(ls "$root/usr/bin" | grep -vxE 'tessel|tesseld|tesselconv|tessellink|machinesim' || true)
[ -z "$beside" ] || fail "files written beside the program: $beside"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { cat "$scratch/out.log" >&2; fail "exit status $status after SIGTERM"; }
echo "tessel from the package: configuration in the user folder, clean exit on SIGTERM"
