#!/usr/bin/env bash
# Registers the in-process stand-in "Excel.Application" of a win32 build in the Wine prefix that
# scripts/wine-env.sh chooses, for the scripts that drive the plug-in from outside a test program
# (the demo, the release check).
#   register-stand-in.sh WIN32_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../../scripts/wine-env.sh"
clsid='{6F1D2C3A-5B7E-4E21-9A0C-2D7B3E8F1A10}'  # kStandInExcelClsid
server=$(winepath -w "$(realpath "$1")/tests/excel/stand_in_excel.dll" 2>/dev/null)
reg() { timeout 30 wine reg add "$@" /f >/dev/null 2>&1; }
reg 'HKLM\Software\Classes\Excel.Application\CLSID' /ve /d "$clsid"
reg "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$server"
reg "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel /d Apartment
