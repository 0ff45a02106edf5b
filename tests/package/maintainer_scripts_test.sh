#!/usr/bin/env bash
# The package's maintainer scripts, run as dpkg runs them but on a root of their own
# (DPKG_ROOT), as in a chroot without systemd: they parse, make the service's user, enable
# tesseld only where the shop has put a configuration, keep the administrator's choice on an
# upgrade, clean up on purge, and never touch this machine's users or units.
set -euo pipefail
work=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
debs=("$work"/tessel_*.deb)
[ -f "${debs[0]}" ] || fail "no package in $work"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
control=$scratch/control
dpkg-deb -e "${debs[0]}" "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "$script missing or not executable"
  sh -n "$control/$script" || fail "$script does not parse"
  head -n1 "$control/$script" | grep -qx '#!/bin/sh' || fail "$script is not a /bin/sh script"
done
grep -qx /etc/tessel/tesseld.conf "$control/conffiles" || fail "tesseld.conf is not a conffile"

# The users and units of this machine, to be found unchanged at the end.
host_state() {
  cat /etc/passwd /etc/group
  find /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
    -printf '%p %l\n' 2>/dev/null | sort || true
}
before=$(host_state)

# A fresh root with the package unpacked into it and Debian's base users and groups.
new_root() {
  local root=$scratch/$1
  mkdir -p "$root"
  dpkg-deb -x "${debs[0]}" "$root"
  cp /usr/share/base-passwd/passwd.master "$root/etc/passwd"
  cp /usr/share/base-passwd/group.master "$root/etc/group"
  # Readable by their owner, so that systemd-sysusers reads them again when not run as root.
  install -m 600 /dev/null "$root/etc/shadow"
  install -m 600 /dev/null "$root/etc/gshadow"
  echo "$root"
}
# run <root> <script> <arguments...>: as dpkg would, so that deb-systemd-helper acts.
run() {
  local root=$1 script=$2
  shift 2
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=tessel DPKG_MAINTSCRIPT_NAME=$script \
    sh "$control/$script" "$@" >"$scratch/out.log" 2>&1 || { cat "$scratch/out.log" >&2; fail "$script $* failed"; }
}
wants=etc/systemd/system/multi-user.target.wants/tesseld.service
enabled() { [ "$(readlink "$1/$wants")" = /usr/lib/systemd/system/tesseld.service ]; }

# A PC with the window alone: the user is made, the service stays off, also on an upgrade.
root=$(new_root window-only)
run "$root" postinst configure
grep -qx 'tessel:x:[0-9]*:[0-9]*:Tessel DNC service:/var/lib/tessel:/usr/sbin/nologin' "$root/etc/passwd" ||
  fail "no system user tessel: $(grep tessel "$root/etc/passwd" || true)"
uid=$(awk -F: '$1 == "tessel" {print $3}' "$root/etc/passwd")
[ "$uid" -lt 1000 ] || fail "tessel is not a system user (uid $uid)"
grep -qE '^dialout:[^:]*:20:(.*,)?tessel(,|$)' "$root/etc/group" || fail "tessel is not in dialout"
! enabled "$root" || fail "enabled on a PC without a configuration"
run "$root" postinst configure 1.0.0
! enabled "$root" || fail "enabled by an upgrade"
[ "$(grep -c '^tessel:' "$root/etc/passwd")" -eq 1 ] || fail "the user made twice"

# A PC the shop configured before installing: enabled. An upgrade keeps it enabled; one after
# the administrator disabled it keeps it disabled.
root=$(new_root configured)
touch "$root/etc/tessel/tessel.tesselcfg"
run "$root" postinst configure
enabled "$root" || fail "not enabled although /etc/tessel/tessel.tesselcfg exists"
run "$root" postinst configure 1.0.0
enabled "$root" || fail "an upgrade disabled the service"
rm "$root/$wants"
run "$root" postinst configure 1.0.0
! enabled "$root" || fail "an upgrade enabled the service the administrator disabled"

# Removed, then installed again: masked in between, enabled again as it was. Purged: nothing of
# deb-systemd-helper's is left.
run "$root" postinst configure 1.0.0
ln -s /usr/lib/systemd/system/tesseld.service "$root/$wants"
run "$root" prerm remove
run "$root" postrm remove
[ "$(readlink "$root/etc/systemd/system/tesseld.service")" = /dev/null ] || fail "not masked after removal"
run "$root" postinst configure 1.0.0
[ ! -e "$root/etc/systemd/system/tesseld.service" ] || fail "still masked after installing again"
enabled "$root" || fail "installing again lost the enabled service"
run "$root" prerm remove
run "$root" postrm remove
run "$root" postrm purge
left=$(find "$root/etc/systemd" "$root/var/lib/systemd" -name 'tesseld*' 2>/dev/null || true)
[ -z "$left" ] || fail "left after purge: $left"

[ "$(host_state)" = "$before" ] || fail "the scripts changed this machine's users or units"
echo "maintainer scripts: user made, enabled only where configured, nothing outside their root"
