#!/usr/bin/env bash
# The export without Excel for 5000 refuels of one vehicle, side by side in one run: the plug-in's
# RunDLL under Wine (the stand-in host times the call; no Excel registered, the stand-in program
# registered for .xlsx), the native `zxdata sheet --format xlsx` of the same files (the whole
# process), and the shared writer alone under Wine with the plug-in's libxlsxwriter, which is what
# the plug-in adds its own steps to. Run by scripts/bench.sh with WINEPREFIX set to its initialised
# prefix and both builds made.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
dir=$PWD/build/bench-fallback
zxdata=build/native/tools/zxdata/zxdata
rm -rf "$dir"
mkdir -p "$dir/data"

/usr/bin/python3 - demo/demo.json "$dir/refuels.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
refuels = []
for k in range(5000):
    refuels.append({"day": 1 + k % 28, "month": 1 + k // 28 % 12, "year": 2000 + k // 336,
                    "odometer": 1000 + 450 * k + k % 7, "litres": 30 + k % 17 * 0.55, "price": 1100 + k % 23 * 9.5,
                    "vehicleKey": "OCT", "noteId": k % 3})
data["data.zxt"]["refuels"] = refuels
json.dump(data, open(sys.argv[2], "w"), ensure_ascii=False)
PY
"$zxdata" build "$dir/refuels.json" "$dir/data" >/dev/null
cp build/win32/tests/excel/stand_in_host.exe "$dir/data/"
timeout 30 wine reg add 'HKLM\Software\Classes\.xlsx' /ve /d ZxBench.Workbook /f >/dev/null 2>&1
timeout 30 wine reg add 'HKLM\Software\Classes\ZxBench.Workbook\shell\open\command' /ve \
  /d "\"$(winepath -w "$PWD/build/win32/tests/excel/stand_in_opener.exe")\" \"%1\"" /f >/dev/null 2>&1
export ZX_OPENER_RECORD
ZX_OPENER_RECORD=$(winepath -w "$dir/opened.txt")
plugin=$(winepath -w "$PWD/build/win32/excel/zx_excel.dll")
host=$(winepath -w "$dir/data/stand_in_host.exe")
report=$(winepath -w "$dir/host.txt")

plugin_ms=() zxdata_ms=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$zxdata" sheet "$dir/data" --format xlsx -o "$dir/zxdata.xlsx" --force
  zxdata_ms+=($((($(date +%s%N) - start) / 1000000)))
  timeout 60 wine "$host" "$plugin" "$report" >/dev/null 2>&1
  took=$(tr -d '\r' <"$dir/host.txt" | sed -n 's/^RunDLL took \([0-9]*\) ms$/\1/p')
  [ -n "$took" ] || { echo "the host did not time RunDLL" >&2; exit 1; }
  plugin_ms+=("$took")
done
writer=$(timeout 120 wine build/win32/tests/excel/workbook_writer_bench.exe "$(winepath -w "$dir/data")" \
  "$(winepath -w "$dir/writer.xlsx")" 2>/dev/null | tr -d '\r')
saved=$(find "$WINEPREFIX/drive_c/users" -path '*/Documents/Zavrometix/*.xlsx' | head -1)
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
p=$(median "${plugin_ms[@]}") z=$(median "${zxdata_ms[@]}")
printf '  plug-in without Excel  %5d ms  (%s ms; %d bytes)\n' "$p" "${plugin_ms[*]}" "$(stat -c %s "$saved")"
printf '  zxdata --format xlsx   %5d ms  (%s ms; %d bytes)\n' "$z" "${zxdata_ms[*]}" "$(stat -c %s "$dir/zxdata.xlsx")"
printf '  the writer alone, Wine %5d ms  (%s ms)\n' "${writer%% *}" "$(sed 's/.*(\(.*\))/\1/' <<<"$writer")"
awk -v p="$p" -v z="$z" -v w="${writer%% *}" 'BEGIN {
  printf "  plug-in / zxdata %.2f (goal: at most 1.5); plug-in / the writer alone under Wine %.2f\n", p / z, p / w }'
find "$WINEPREFIX/drive_c/users" -path '*/Documents/Zavrometix' -exec rm -rf {} +
timeout 30 wine reg delete 'HKLM\Software\Classes\ZxBench.Workbook' /f >/dev/null 2>&1 || true
timeout 30 wine reg delete 'HKLM\Software\Classes\.xlsx' /f >/dev/null 2>&1 || true
