#!/usr/bin/env bash
# Configures build/ and builds what a user runs: tessel, tesselconv, tessellink, the simulated
# machine tool and the demo's tools (executables in build/bin/). scripts/test.sh uses the same
# folder and the same settings, so the tests reuse every object built here.
#   bash scripts/build.sh                      the programs
#   bash scripts/build.sh --target tests       the programs and everything the suite runs
#   bash scripts/build.sh --target all         also the benchmarks and the screenshot makers
# Arguments of the form -DNAME=VALUE go to the configuration, any other to the build tool.
set -euo pipefail
cd "$(dirname "$0")/.."
configure=()
build=()
for arg in "$@"; do
  case "$arg" in
    -D*) configure+=("$arg") ;;
    *) build+=("$arg") ;;
  esac
done
[ ${#build[@]} -gt 0 ] || build=(--target programs)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_WERROR=ON "${configure[@]}" >/dev/null
cmake --build build -j"$(nproc)" "${build[@]}"
