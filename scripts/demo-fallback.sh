#!/usr/bin/env bash
# Demo of the export without Excel: the stand-in main program loads zx_excel.dll on the demo data in
# a Wine prefix where no "Excel.Application" is registered; the plug-in saves the workbook into
# Documents\Zavrometix and opens it with the program registered for .xlsx (a stand-in that records
# what it was given). LibreOffice Calc then prints that very workbook in the Czech locale, as
# scripts/demo-workbook.sh does with zxdata's, and pdftoppm makes the pictures.
# Run alone (build/demo/fallback, a prefix of its own) or by scripts/demo.sh (ZX_DEMO_DIR set).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZX_DEMO_DIR:-$PWD/build/demo}/fallback
build=build/win32
export WINEPREFIX=$dir/prefix
source scripts/wine-env.sh

echo "== The export without Excel: the plug-in's own workbook, opened by the program for .xlsx"
[ -f "$build/build.ninja" ] || cmake --preset win32 >/dev/null
cmake --build --preset win32 --target zx_excel stand_in_host stand_in_opener zxdata >/dev/null
rm -rf "$dir"
mkdir -p "$dir/data"
trap 'scripts/wine-prefix.sh stop' EXIT
scripts/wine-prefix.sh init >/dev/null
timeout 60 scripts/wine-run.sh "$build/tools/zxdata/zxdata.exe" build demo/demo.json "$dir/data" >/dev/null
cp "$build/tests/excel/stand_in_host.exe" "$dir/data/"
timeout 30 wine reg add 'HKCU\Control Panel\International' /v sDecimal /d ',' /f >/dev/null 2>&1
timeout 30 wine reg add 'HKLM\Software\Classes\.xlsx' /ve /d ZxDemo.Workbook /f >/dev/null 2>&1
timeout 30 wine reg add 'HKLM\Software\Classes\ZxDemo.Workbook\shell\open\command' /ve \
  /d "\"$(winepath -w "$PWD/$build/tests/excel/stand_in_opener.exe")\" \"%1\"" /f >/dev/null 2>&1

export ZX_OPENER_RECORD
ZX_OPENER_RECORD=$(winepath -w "$dir/opened.txt")
timeout 60 scripts/wine-run.sh "$dir/data/stand_in_host.exe" "$(winepath -w "$PWD/$build/excel/zx_excel.dll")" \
  "$(winepath -w "$dir/host.txt")"
for _ in $(seq 100); do [ -s "$dir/opened.txt" ] && break; sleep 0.1; done
[ -s "$dir/opened.txt" ] || { echo "the workbook was not opened" >&2; exit 1; }
workbook=$(find "$WINEPREFIX/drive_c/users" -path '*/Documents/Zavrometix/*.xlsx' | head -1)
echo "Saved:  ${workbook#"$WINEPREFIX/"}"
echo "Opened: $(cut -f3 "$dir/opened.txt") (the file had $(cut -f1 "$dir/opened.txt") bytes when the program started)"
cp "$workbook" "$dir/fallback.xlsx"

# Printed as a Czech user sees it.
scripts/print-workbook.sh "$dir/fallback.xlsx" fallback
echo "Calc's print:  $dir/fallback.pdf"
echo "The pictures:  $dir/fallback-list1.png (List1), $dir/fallback-chart.png (Spotřeba with the chart)"
