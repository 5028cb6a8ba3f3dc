#!/usr/bin/env bash
# The measurements of docs/testing.md's performance section, each side by side with the plain
# algorithm in one run: natively with Google Benchmark, and whole processes under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done

echo "== note lookups: the index against the scan"
build/native/tests/bench/lookup_bench --benchmark_format=console 2>/dev/null | grep -E '^(Indexed|Linear)'
echo "== the readers on maximal files against raw reads"
build/native/tests/bench/loader_bench 2>/dev/null | grep -E '^(Load|ReadRaw)'
echo "== consumption for an export of 5000 refuels: one sort against a sort per row"
build/native/tests/excel/export_bench 2>/dev/null | grep -E '^[A-Z]'
echo "== zxdata sheet for 5000 refuels, to the file: the workbook (streamed, in memory) next to CSV"
build/native/tests/zxdata/workbook_bench 2>/dev/null | grep -E '^[A-Z]'

echo "== under Wine"
export WINEPREFIX=$PWD/build/bench-prefix
trap 'scripts/wine-prefix.sh stop' EXIT
scripts/wine-prefix.sh init >/dev/null
timeout 300 scripts/wine-run.sh build/win32/tests/bench/agent_start_bench.exe

echo "== the export without Excel, 5000 refuels: the plug-in's workbook (RunDLL under Wine) beside zxdata's (native), median of 5"
scripts/bench-fallback.sh
echo "== binary sizes (stripped, runtime linked in)"
for f in build/win32/agent/zx_agent.exe build/win32/excel/zx_excel.dll build/win32/update/update.exe; do
  printf '%-14s %9d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
