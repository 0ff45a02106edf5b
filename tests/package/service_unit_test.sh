#!/usr/bin/env bash
# tesseld's systemd unit as the package installs it, checked offline (systemd need not be
# running): systemd-analyze verify takes every line of it, finds the program it starts and its
# manual page in the unpacked package, and the sandbox stays tight while the serial devices
# stay open to the service.
set -euo pipefail
work=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
debs=("$work"/tessel_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $work"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "${debs[0]}" "$root"
unit=/usr/lib/systemd/system/tesseld.service
[ -f "$root$unit" ] || fail "$unit not in the package"
# The units it names (sysinit.target, multi-user.target, modprobe@.service) are the system's
# own: a copy of them where systemd also looks, beside the package's.
mkdir -p "$root/lib/systemd"
cp -r "$(systemd-path systemd-system-unit)" "$root/lib/systemd/system"
rm -f "$root/lib/systemd/system/tesseld.service"   # a tesseld installed on this machine
[ -f "$root/lib/systemd/system/multi-user.target" ] || fail "no system units to check the unit against"

# verify only warns about a line it cannot parse: any output is a failure.
report=$(MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" "$unit" 2>&1) ||
  fail "systemd-analyze verify: $report"
[ -z "$report" ] || fail "systemd-analyze verify: $report"

# Hardened about as far as a service on the network and the serial lines can be: an exposure of
# 1.9 of 10 (the threshold counts tenths), which any setting loosened raises. /proc stays whole,
# so that a port another program holds can be named. The device list
# keeps each kind of serial line, and nothing hides the devices or the dialout group that owns
# them.
security=$(systemd-analyze security --offline=true --root="$root" --threshold=19 --json=short "$unit" 2>&1) ||
  { systemd-analyze security --offline=true --root="$root" "$unit" >&2 || true; fail "exposure above 1.9"; }
python3 - "$security" <<'CHECK' || fail "the sandbox takes the serial lines away"
import json, sys
checks = {entry["name"]: entry for entry in json.loads(sys.argv[1])}
problems = []
allowed = checks["DeviceAllow="]["description"].split()
for kind in ("char-ttyS", "char-ttyUSB", "char-ttyACM", "char-pts"):
    if kind + ":rw" not in allowed:
        problems.append(kind + " not allowed read-write")
for name in ("PrivateDevices=", "PrivateUsers="):
    if checks[name]["set"]:
        problems.append(name + " set")
if not checks["User=/DynamicUser="]["set"]:
    problems.append("runs as root")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
CHECK
echo "tesseld.service: verified; serial lines open, the rest sandboxed"
