#!/usr/bin/env bash
# Builds the panel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build
exec build/bin/tarvo-panel
