#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer (ASan + UBSan), seeded from the demo data.
#   scripts/fuzz.sh [RUNS [TARGET...]]     RUNS per target (default 10000000: the long run);
#                                          the test command runs a smoke of a few thousand.
# Exits non-zero on the first finding; the crashing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(FuzzVehicleLog FuzzReminders FuzzTextStore FuzzIntParse FuzzIni FuzzCommandLine FuzzBuildJson FuzzVirtualStore FuzzPendingOperations)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

out=build/fuzz
seeds=$out/seeds
rm -rf "$seeds"
mkdir -p "$seeds/demo" "$out/findings"
"$out/tools/zxdata/zxdata" build demo/demo.json "$seeds/demo"
seed() { mkdir -p "$seeds/$1"; cp "$2" "$seeds/$1/"; }
seed FuzzVehicleLog "$seeds/demo/data.zxt"
seed FuzzReminders "$seeds/demo/data.zxu"
seed FuzzTextStore "$seeds/demo/data.zxi"
seed FuzzIni "$seeds/demo/data.ini"
seed FuzzBuildJson demo/demo.json
mkdir -p "$seeds/FuzzIntParse" "$seeds/FuzzCommandLine"
for v in 12 ' -7' '$1F' 0x10 2147483647 -2147483648 12abc; do printf '%s' "$v" >"$seeds/FuzzIntParse/$(printf '%s' "$v" | md5sum | cut -c1-8)"; done
printf '[Common]\r\nCount=2\r\n[File1]\r\nFullName=C:\\Updates\\a b.exe\r\nInstall=0\r\n' >"$seeds/FuzzIni/update.ini"
printf '"update.exe" C:\\Program Files\\Zavrometix\\Zavrometix.exe' | iconv -t UTF-16LE >"$seeds/FuzzCommandLine/line"
seed FuzzVirtualStore agent/zx_agent.manifest
seed FuzzVirtualStore tests/agent/StubInvoker.manifest
printf 'C:\\Program Files (x86)\\Zavrometix\\data.zxt' | iconv -t UTF-16LE >"$seeds/FuzzVirtualStore/path"
mkdir -p "$seeds/FuzzPendingOperations"
# A restart list: a delete, a rename, the list's end.
printf '\\??\\C:\\Zavrometix\\zx_excel.dll.old1\0\0\\??\\C:\\a.tmp\0!\\??\\C:\\a.dll\0\0' |
  iconv -t UTF-16LE >"$seeds/FuzzPendingOperations/list"

for t in "${targets[@]}"; do
  corpus=$out/corpus/$t
  mkdir -p "$corpus"
  start=$(date +%s)
  if [ ! -x "$out/tests/fuzz/$t" ]; then
    echo "$t: not built (is it among the fuzz build preset's targets?)"
    exit 1
  fi
  if ! "$out/tests/fuzz/$t" -runs="$runs" -max_len=70000 -artifact_prefix="$out/findings/$t-" \
      -print_final_stats=1 "$corpus" "$seeds/$t" >"$out/$t.log" 2>&1; then
    tail -30 "$out/$t.log"
    echo "$t: FINDING after $(( $(date +%s) - start )) s, see $out/findings/"
    exit 1
  fi
  done_runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || echo "$runs")
  echo "$t: $done_runs runs in $(( $(date +%s) - start )) s, no finding"
done
