#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in build/, with warnings as errors, and then
# once more under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test-sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh -DTESSEL_WERROR=ON
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2)
bash scripts/test-sanitize.sh
