#!/usr/bin/env bash
# The update installer at work: a main program's folder (with a blank in its path) whose update
# list holds two pending installers and one already installed. update.exe gets the main program's
# path, a stand-in user answers its warning box, and the stand-ins record what ran, in order.
# Run by scripts/demo.sh after the build, with ZX_DEMO_DIR and WINEPREFIX set.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
build=${ZX_BUILD_DIR:-build/win32}
stub=$build/tests/update/stub_program.exe
answering=$build/tests/update/run_answering.exe
update=$build/update/update.exe

echo "== update.exe: close the programs, run the pending installers one after another, restart"
home="$ZX_DEMO_DIR/update/Program Files/Zavrometix"
rm -rf "$ZX_DEMO_DIR/update"
mkdir -p "$home/Updates"
cp "$stub" "$home/Zavrometix.exe"
for setup in setup-2.6.1.exe setup-2.6.2.exe setup-2.6.3.exe; do cp "$stub" "$home/Updates/$setup"; done

win() { winepath -w "$1" 2>/dev/null; }
list="$home/Updates/~install.ini"
printf '[Common]\r\nCount=3\r\n[File1]\r\nFullName=%s\r\nInstall=1\r\n[File2]\r\nFullName=%s\r\nInstall=0\r\n[File3]\r\nFullName=%s\r\n' \
  "$(win "$home/Updates/setup-2.6.1.exe")" "$(win "$home/Updates/setup-2.6.2.exe")" \
  "$(win "$home/Updates/setup-2.6.3.exe")" >"$list"
cp "$list" "$ZX_DEMO_DIR/update/list-before.ini"
echo "-- the update list $(win "$list"):"
tr -d '\r' <"$list" | sed 's/^/   /'

record="$ZX_DEMO_DIR/update/record.txt"
export ZX_UPDATE_RECORD
ZX_UPDATE_RECORD=$(win "$record")
main=$(win "$home/Zavrometix.exe")
echo "-- update.exe $main   (unquoted, as the main program passes it)"
timeout 120 scripts/wine-run.sh "$answering" "$(win "$update")" "$main" | tr -d '\r' | sed 's/^/   /'

echo "-- what ran, in order (each stand-in records its start and end):"
sed 's/^/   /' "$record"
if cmp -s "$list" "$ZX_DEMO_DIR/update/list-before.ini"; then
  echo "-- the update list is unchanged (the main program maintains the Install marks)"
else
  echo "-- the update list was changed!"
  exit 1
fi
