#!/usr/bin/env bash
# Builds Tessel and its tests (not the benchmarks) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs the suite there. Leak reports are
# off: the Qt platform plugins keep caches for the life of the process, which the leak checker
# cannot tell from a leak of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE=ON -DTESSEL_WERROR=ON \
  -DTESSEL_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j2
