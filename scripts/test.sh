#!/usr/bin/env bash
# Checks the formatting, builds with warnings as errors and runs every test, then again under ASan
# and UBSan with leak detection.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every C++ file of the checkout, new ones not yet added included, follows .clang-format.
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 clang-format --dry-run -Werror
# The core includes no window, and no window folder includes another's class header.
bash scripts/check-includes.sh >/dev/null
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
bash scripts/build.sh build-ci -DTARVO_WERROR=ON
ctest --test-dir build-ci --output-on-failure -j"$jobs"
bash scripts/build.sh build-asan -DTARVO_WERROR=ON -DTARVO_SANITIZE=ON -DTARVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
# The suppressions name only leaks inside Qt and the system libraries; the panel's own are reported.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
