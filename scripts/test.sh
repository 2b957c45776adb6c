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
# The builds are the presets "ci" and "asan" of CMakePresets.json, as an IDE opens them.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --preset ci
cmake --build --preset ci -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --preset ci -j"$jobs"
# The suppressions (tests/lsan.supp, given by the preset) name only leaks inside Qt and the system
# libraries; the panel's own are reported.
cmake --preset asan
cmake --build --preset asan -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --preset asan -j"$jobs"
