#!/usr/bin/env bash
# Makes or stops a Wine prefix for this project.
#   wine-prefix.sh init            a fresh prefix with the null graphics driver (no display needed): 32-bit,
#                                  or 64-bit (WoW64) with ZX_WINEARCH=win64 (scripts/wine-env.sh)
#   wine-prefix.sh init --desktop  a fresh prefix drawing a 1024x768 virtual desktop on $DISPLAY
#   wine-prefix.sh stop            ends the prefix's wineserver and all its processes
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"

case "${1:-}" in
  init)
    timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    timeout 120 wineboot -i >/dev/null 2>&1
    # A fresh prefix links the user's Documents folder to the Unix home: a program under test that
    # saves a document would write outside the prefix. It gets a real folder of the prefix instead.
    for documents in "$WINEPREFIX"/drive_c/users/*/Documents; do
      if [ -L "$documents" ]; then rm "$documents" && mkdir "$documents"; fi
    done
    if [ "${2:-}" = --desktop ]; then
      timeout 30 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      timeout 30 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    else
      timeout 30 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    fi
    # A program that crashes ends at once with its exception code as exit code. Wine's default
    # starts winedbg, which holds the crashed program until the test's time limit; an empty
    # debugger with Auto=1 starts nothing. A 32-bit program in a 64-bit prefix reads the 32-bit
    # view (Wow6432Node): both views are set.
    for view in 32 64; do
      timeout 30 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
        /reg:$view >/dev/null 2>&1
      timeout 30 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f \
        /reg:$view >/dev/null 2>&1
    done
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    timeout 30 wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 init [--desktop] | stop" >&2
    exit 2
    ;;
esac
