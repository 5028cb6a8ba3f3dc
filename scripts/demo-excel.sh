#!/usr/bin/env bash
# Demo of the export plug-in: the stand-in main program loads zx_excel.dll on the demo data and the
# plug-in fills a workbook of the stand-in Excel, which records it; the sheet is printed as a table.
# Run by scripts/demo.sh with ZX_DEMO_DIR and WINEPREFIX set and the prefix initialised.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
build=${ZX_BUILD_DIR:-build/win32}
dir=$ZX_DEMO_DIR/excel
rm -rf "$dir"
mkdir -p "$dir"

echo "== The export plug-in zx_excel.dll, loaded by a stand-in main program, filling a stand-in Excel"
timeout 60 scripts/wine-run.sh "$build/tools/zxdata/zxdata.exe" build demo/demo.json "$dir" >/dev/null
cp "$build/tests/excel/stand_in_host.exe" "$dir/"
tests/excel/register-stand-in.sh "$build"
# A Czech user's decimal separator, which the plug-in takes from the regional settings.
timeout 30 wine reg add 'HKCU\Control Panel\International' /v sDecimal /d ',' /f >/dev/null 2>&1

export ZX_EXCEL_RECORD
ZX_EXCEL_RECORD=$(winepath -w "$dir/record.json")
timeout 60 scripts/wine-run.sh "$dir/stand_in_host.exe" "$(winepath -w "$PWD/$build/excel/zx_excel.dll")" \
  "$(winepath -w "$dir/host.txt")"
echo "The host saw:"
sed 's/^/  /' "$dir/host.txt"

/usr/bin/python3 - "$dir/record.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
cells = {(c["row"], c["column"]): c for c in r["cells"]}
rows = max(row for row, _ in cells)
width = [0] * 8
def text(c):
    v = c["value"]
    return f"{v:g}" if c["type"] == "R8" else str(v)
for (row, col), c in cells.items():
    width[col] = max(width[col], len(text(c)))
calls = r["calls"]
invokes = sum(1 for c in calls if c["call"] == "Invoke")
print(f"Excel received {len(calls)} automation calls ({invokes} Invoke, {len(calls) - invokes} GetIDsOfNames); "
      f"{r['live']} objects left alive; bold range {r['bold']}; column widths "
      + ", ".join(f"{k}={v:g}" for k, v in r["widths"].items()))
print(("     " + " | ".join("ABCDEFG"[i].ljust(width[i + 1]) for i in range(7))).rstrip())
for row in range(1, rows + 1):
    line = " | ".join((text(cells[(row, col)]) if (row, col) in cells else "").ljust(width[col]) for col in range(1, 8))
    print(f"{row:>3}  {line.rstrip()}")
PY
