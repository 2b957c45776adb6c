#!/usr/bin/env bash
# Configures and builds into the given folder (default: build). Extra arguments go to cmake. The
# generator and build type are those of the preset "default" (CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache (used where installed) sees paths relative to the source root, so that any
# build tree, and the same sources cloned elsewhere, hit what another one stored.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
dir=${1:-build}
shift || true
cmake --preset default -B "$dir" "$@"
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
