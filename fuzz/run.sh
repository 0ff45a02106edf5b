#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for the given
# number of seconds (default 180). Corpora grow in build-fuzz/corpus/<target>/,
# seeded from fuzz/seeds/<target>/; crashes land in build-fuzz/crashes/.
#   bash fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_config_text fuzz_config_binary fuzz_language_file fuzz_release2)

lock=/tmp/tessel-build.lock
flock "$lock" env CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
flock "$lock" cmake --build build-fuzz -j2 --target "${targets[@]}"

mkdir -p build-fuzz/crashes
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  echo "== $t: ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/$t" "$corpus" "fuzz/seeds/$t" -max_total_time="$seconds" -max_len=4096 \
      -artifact_prefix="build-fuzz/crashes/$t-" -print_final_stats=1 2>&1 \
    | grep -E '^(#[0-9]+[[:space:]]+DONE|stat::|==[0-9]+==ERROR|SUMMARY|.*deadly signal|artifact_prefix|.*Test unit written)' || true
done
