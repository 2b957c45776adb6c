#!/usr/bin/env bash
# Checks the formatting, builds with warnings as errors and runs every test, then again under ASan
# and UBSan with leak detection. Both suites run whatever the first gave; the script fails if any
# step did, and ends with the rows that skipped (a green run that tested little shows as such).
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()
# Every C++ file of the checkout, new ones not yet added included, follows .clang-format.
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 clang-format --dry-run -Werror || failed+=("format")
# The core includes no window, and no window folder includes another's class header.
bash scripts/check-includes.sh >/dev/null || failed+=("includes")
# The builds are the presets "ci" and "asan" of CMakePresets.json, as an IDE opens them. Each
# suite's output, passed rows too, is kept in its build folder for the count of skipped rows.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
suite() {
  local preset=$1 dir=$2
  rm -f "$dir/test-results.xml"
  if ! cmake --preset "$preset" || ! cmake --build --preset "$preset" -j"$build_jobs"; then
    failed+=("$preset build")
    return
  fi
  # The suppressions of the asan preset (tests/lsan.supp) name only leaks inside Qt and the system
  # libraries; the panel's own are reported.
  ctest --preset "$preset" -j"$jobs" --output-junit "$PWD/$dir/test-results.xml" \
    --test-output-size-passed 16000000 --test-output-size-failed 16000000 || failed+=("$preset tests")
}
suite ci build-ci
suite asan build-asan
# Qt Test ends each program's output with "Totals: P passed, F failed, S skipped, ...".
for dir in build-ci build-asan; do
  results=$dir/test-results.xml
  [ -f "$results" ] || continue
  skipped=$(grep -o 'Totals: [0-9]* passed, [0-9]* failed, [0-9]* skipped' "$results" |
    awk '{ n += $6 } END { print n + 0 }')
  echo "$dir: $skipped rows skipped"
  [ "$skipped" -eq 0 ] || grep -o 'SKIP   : [^&<]*' "$results" | head -n 50 | sed 's/^/  /'
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
