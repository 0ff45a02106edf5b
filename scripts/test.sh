#!/usr/bin/env bash
# Sets up, builds what the suite runs in build/ (warnings are errors there, as in every build of
# scripts/build.sh) and runs the suite once. CI runs the sanitizer half after it
# (scripts/test-sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target tests
# Two at a time: the suite must also pass with two busy loops beside it, and some tests keep a
# machine's timing (handshake waits, XMODEM timeouts) that a starved test could miss. The few
# that keep a line at full speed run alone.
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2)
