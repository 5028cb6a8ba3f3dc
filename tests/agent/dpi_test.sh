#!/usr/bin/env bash
# The tray's icon at 150 %: Wine reads the screen's scale (LogPixels) only when its wineserver
# starts, which a Windows test program cannot do for itself. So this sets 144 dpi, restarts the
# prefix's server, runs the agent's icon test asking for the 24-pixel image, and in every case puts
# 96 dpi back with another restart. The ordinary run of the same test checks 96 dpi.
#   dpi_test.sh AGENT_E2E_TEST_EXE      (under CTest: ZX_SOURCE_DIR, ZX_WINE_RUN and the prefix set)
set -u
test_exe=${1:?usage: dpi_test.sh AGENT_E2E_TEST_EXE}
source "$ZX_SOURCE_DIR/scripts/wine-env.sh"
case_name='AgentTest.TheTrayGetsTheSmallIconOfTheScreensScaleAlsoAfterTaskbarCreated'
log=$(mktemp "${TMPDIR:-/tmp}/zx-dpi-test.XXXXXX")

set_dpi() {
  timeout 60 "$ZX_WINE_RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    >/dev/null 2>&1 || return 1
  timeout 30 wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
  return 0
}
restore() {
  set_dpi 96 || echo "dpi_test: could not put 96 dpi back in $WINEPREFIX" >&2
  rm -f "$log"
}
trap restore EXIT
trap 'exit 1' INT TERM  # a time-out's TERM too puts 96 back

set_dpi 144 || { echo "dpi_test: could not set 144 dpi in $WINEPREFIX"; exit 1; }
# Output to a file, not a pipe: Wine's helper processes would keep a pipe open.
ZX_EXPECTED_SMALL_ICON=24 timeout 120 "$ZX_WINE_RUN" "$test_exe" --gtest_filter="$case_name" >"$log" 2>&1
status=$?
cat "$log"
# A filter that matches nothing passes in gtest: require the one case to have run.
if ! grep -q "^\[       OK \] $case_name" "$log"; then
  echo "dpi_test: $case_name did not pass at 144 dpi (exit $status)"
  exit 1
fi
exit "$status"
