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

# Printed as a Czech user sees it: Calc takes its number format from the locale, so the numbers
# read "42,3" as the texts "38,00" beside them do. The locale is made from Debian's locale sources
# into the demo's folder, so the system's set of locales stays as it is.
mkdir -p "$dir/locale"
localedef -i cs_CZ -f UTF-8 "$dir/locale/cs_CZ.UTF-8"
# A profile of its own, thrown away with the demo's folder.
LOCPATH=$dir/locale LC_ALL=cs_CZ.UTF-8 LANG=cs_CZ.UTF-8 timeout 120 soffice \
  "-env:UserInstallation=file://$dir/calc-profile" --headless --norestore \
  --convert-to pdf --outdir "$dir" "$dir/demo.xlsx" >/dev/null 2>&1
rm -rf "$dir/calc-profile" "$dir/locale"
# Each sheet prints on one landscape page; the pictures keep the part with the cells and the chart.
pdftoppm -png -r 100 -f 1 -l 1 -x 45 -y 45 -W 1000 -H 230 -singlefile "$dir/demo.pdf" "$dir/workbook-list1"
pdftoppm -png -r 100 -f 2 -l 2 -x 45 -y 45 -W 1000 -H 340 -singlefile "$dir/demo.pdf" "$dir/workbook-chart"

echo "The workbook:  $dir/demo.xlsx (sheets List1 and Spotřeba)"
echo "Calc's print:  $dir/demo.pdf"
echo "The pictures:  $dir/workbook-list1.png (List1), $dir/workbook-chart.png (Spotřeba with the chart)"
