#!/usr/bin/env bash
# Every test: the portable core natively (plain and under ASan/UBSan), the Windows programs and
# their tests under Wine in a 32-bit and in a 64-bit prefix, the release (rebuilt and compared,
# signed with a throw-away certificate, verified, run), clang-tidy and cppcheck, and a short
# fuzzing of every reader. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0 failed=0 skipped=0

# Runs one CTest preset and counts its tests; a run that does not finish counts as one failure.
count_ctest() {
  local preset=$1
  : >"$log"
  ctest --preset "$preset" 2>&1 | tee "$log" || true
  # "N% tests passed, F tests failed out of T"
  if read -r f t < <(sed -n 's/.*tests passed, \([0-9]*\) tests* failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -1); then
    # CTest counts a skipped test as passed: it is counted apart, so that a skip is never taken for a pass.
    local s
    s=$(grep -c '\*\*\*Skipped' "$log" || true)
    passed=$((passed + t - f - s)) failed=$((failed + f)) skipped=$((skipped + s))
  else
    echo "$preset: the test run did not finish"
    failed=$((failed + 1))
  fi
}

for preset in native native-asan win32; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  if cmake --build --preset "$preset"; then
    count_ctest "$preset"
  else
    echo "$preset: the build failed"
    failed=$((failed + 1))
  fi
done

echo "=== wow64 (the Windows tests again in a 64-bit prefix)"
count_ctest wow64

# Runs one more check that is not a CTest suite and counts it as one test.
check() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
check "release (reproducible, signed, verified, run under Wine)" tests/release/release_test.sh
check "lint (clang-tidy and cppcheck)" scripts/lint.sh
check "fuzz (smoke: a few thousand runs of each reader)" scripts/fuzz.sh 5000

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
