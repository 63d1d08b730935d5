#!/usr/bin/env bash
# Builds the fuzz target with clang in build-fuzz and runs it for a fixed time on a
# copy of the seed corpus (new inputs stay in build-fuzz, the seeds stay as they are).
# Usage: tools/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DLEDRA_FUZZ=ON -DLEDRA_BENCH=OFF
cmake --build build-fuzz --target ledra_fuzz

corpus=build-fuzz/fuzz-corpus
mkdir -p "$corpus" build-fuzz/fuzz-artifacts
cp -n tests/qor/fuzz/corpus/* "$corpus"/
build-fuzz/tests/qor/fuzz/ledra_fuzz "$corpus" \
  -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
  -artifact_prefix=build-fuzz/fuzz-artifacts/
