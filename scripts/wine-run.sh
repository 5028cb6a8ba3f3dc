#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's prefix: the build's emulator for CTest.
# A persistent wineserver and one throw-away start come first, so that Wine's helper processes
# are already running and do not inherit the caller's output pipes.
set -u
source "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || "$(dirname "$0")/wine-prefix.sh" init >/dev/null) 9>"$WINEPREFIX.lock"
fi
wineserver -p600 </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
