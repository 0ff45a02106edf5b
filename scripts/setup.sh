#!/usr/bin/env bash
# Installs what Tessel's build and tests need on a Debian machine (run as root, or with sudo).
set -euo pipefail
# One group per line: the build, the tests' own peers, the package's checks.
packages=(
  cmake g++ make qt6-base-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite qt6-serialport-dev
  libgl-dev libxcb1-dev libgtest-dev clang libclang-rt-dev
  lrzsz ser2net xvfb xauth openbox chromium chromium-driver python3-selenium
  dpkg-dev lintian systemd man-db desktop-file-utils shared-mime-info libglib2.0-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
