#!/usr/bin/env bash
# Every test: the portable core natively (plain and under ASan/UBSan), the Windows programs and
# their tests under Wine, clang-tidy and cppcheck, and a short fuzzing of every reader.
# Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0 failed=0
for preset in native native-asan win32; do
  echo "=== $preset"
  : >"$log"
  cmake --preset "$preset" >/dev/null
  if cmake --build --preset "$preset" && ctest --preset "$preset" 2>&1 | tee "$log"; then :; fi
  # "N% tests passed, F tests failed out of T"
  if read -r f t < <(sed -n 's/.*tests passed, \([0-9]*\) tests* failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -1); then
    passed=$((passed + t - f)) failed=$((failed + f))
  else
    echo "$preset: the build or the test run did not finish"
    failed=$((failed + 1))
  fi
done

echo "=== lint (clang-tidy and cppcheck)"
if scripts/lint.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "=== fuzz (smoke: a few thousand runs of each reader)"
if scripts/fuzz.sh 5000; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
