#!/usr/bin/env bash
# Configures and builds everything into build/ (executables in build/bin/). Arguments of the
# form -DNAME=VALUE go to the configuration, any other to the build tool.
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build build -j"$(nproc)" "${build[@]}"
