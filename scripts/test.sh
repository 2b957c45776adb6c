#!/usr/bin/env bash
# Checks the formatting, builds with warnings as errors and runs every test, then again under ASan
# and UBSan with leak detection. Every step runs whatever the steps before it gave; the script
# fails if any did, and ends with the rows that skipped (a green run that tested little shows).
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()
# Every C++ file of the checkout, new ones not yet added included, follows .clang-format.
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 clang-format --dry-run -Werror || failed+=("format")
# The core includes no window, and no window folder includes another's class header.
bash scripts/check-includes.sh >/dev/null || failed+=("includes")
# The builds are the presets "ci" and "asan" of CMakePresets.json, as an IDE opens them.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
build() {
  nice -n "$2" cmake --preset "$1" && nice -n "$2" cmake --build --preset "$1" -j"$build_jobs"
}
# A suite's output, passed rows too, is kept in its build folder for the count of skipped rows.
# The suppressions of the asan preset (tests/lsan.supp) name only leaks inside Qt and the system
# libraries; the panel's own are reported.
run_tests() {
  ctest --preset "$1" -j"$jobs" --output-junit "$PWD/$2/test-results.xml" \
    --test-output-size-passed 16000000 --test-output-size-failed 16000000
}
rm -f build-ci/test-results.xml build-asan/test-results.xml
# The first suite mostly waits on its stand-ins and displays: the sanitizer build runs beside it,
# at the lowest priority, so that it takes only the time the tests leave.
ci_log=$(mktemp)
ci_status=$(mktemp)
trap 'rm -f "$ci_log" "$ci_status"' EXIT
if build ci 0; then
  (
    run_tests ci build-ci >"$ci_log" 2>&1
    echo $? >"$ci_status"
  ) &
  ci_tests=$!
else
  failed+=("ci build")
  ci_tests=
fi
asan_built=true
build asan 19 || { asan_built=false; failed+=("asan build"); }
if [ -n "$ci_tests" ]; then
  wait "$ci_tests"
  cat "$ci_log"
  [ "$(cat "$ci_status")" = 0 ] || failed+=("ci tests")
fi
if $asan_built; then
  run_tests asan build-asan || failed+=("asan tests")
fi
# Qt Test ends each program's output with "Totals: P passed, F failed, S skipped, ...".
for dir in build-ci build-asan; do
  results=$dir/test-results.xml
  [ -f "$results" ] || continue
  skipped=$(grep -o 'Totals: [0-9]* passed, [0-9]* failed, [0-9]* skipped' "$results" |
    awk '{ n += $6 } END { print n + 0 }')
  echo "$dir: $skipped rows skipped"
  [ "$skipped" -eq 0 ] || grep -o 'SKIP   : [^&<]*' "$results" | head -n 60 | sed 's/^/  /'
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
