#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, then again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-ci -DTARVO_WERROR=ON
ctest --test-dir build-ci --output-on-failure -j"$(nproc)"
bash scripts/build.sh build-asan -DTARVO_WERROR=ON -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
