#!/usr/bin/env bash
# Builds the panel alone (not the tests or the benchmarks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset panel -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec build/bin/tarvo-panel
