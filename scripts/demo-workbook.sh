#!/usr/bin/env bash
# Demo of the export as a real workbook: the native zxdata writes the demo data's sheet and the
# consumption chart as .xlsx, and LibreOffice Calc prints it to PDF, of which pdftoppm makes the
# pictures. Run by scripts/demo.sh (ZX_DEMO_DIR set), or alone (build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZX_DEMO_DIR:-$PWD/build/demo}/workbook
zxdata=build/native/tools/zxdata/zxdata

echo "== The export's sheet as a workbook with a consumption chart: zxdata sheet --format xlsx"
[ -f build/native/build.ninja ] || cmake --preset native >/dev/null
cmake --build --preset native -j2 --target zxdata >/dev/null
rm -rf "$dir"
mkdir -p "$dir/data"
"$zxdata" build demo/demo.json "$dir/data"
"$zxdata" sheet "$dir/data" --format xlsx -o "$dir/demo.xlsx"

scripts/print-workbook.sh "$dir/demo.xlsx" workbook

echo "The workbook:  $dir/demo.xlsx (sheets List1 and Spotřeba)"
echo "Calc's print:  $dir/workbook.pdf"
echo "The pictures:  $dir/workbook-list1.png (List1), $dir/workbook-chart.png (Spotřeba with the chart)"
