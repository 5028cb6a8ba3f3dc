#!/usr/bin/env bash
# The main job: builds the three Windows programs and shows them at work under Wine on the demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset win32 >/dev/null
cmake --build --preset win32

export ZX_DEMO_DIR=${ZX_DEMO_DIR:-$PWD/build/demo}
export WINEPREFIX=$ZX_DEMO_DIR/wineprefix
rm -rf "$ZX_DEMO_DIR"
mkdir -p "$ZX_DEMO_DIR"
trap 'scripts/wine-prefix.sh stop' EXIT
scripts/wine-prefix.sh init >/dev/null

zxdata=build/win32/tools/zxdata/zxdata.exe
data=$ZX_DEMO_DIR/data
mkdir -p "$data"
echo "== The demo data, written by zxdata.exe under Wine and read back through the programs' readers"
timeout 60 scripts/wine-run.sh "$zxdata" build demo/demo.json "$data"
timeout 60 scripts/wine-run.sh "$zxdata" dump "$data"

for part in scripts/demo-*.sh; do
  [ -x "$part" ] || continue
  echo
  "$part"
done
