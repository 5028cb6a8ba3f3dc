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

echo
echo "== The update setup, run by update.exe while the agent runs: every program replaced, the agent back"
home="$ZX_DEMO_DIR/update-setup/Program Files/Zavrometix"
rm -rf "$ZX_DEMO_DIR/update-setup"
mkdir -p "$home/Updates" "$ZX_DEMO_DIR/update-setup/new"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
programs=(zx_agent.exe zx_excel.dll update.exe)
# The setup carries its restart helper too, which it runs and does not install.
cp "$build/agent/zx_agent.exe" "$build/excel/zx_excel.dll" "$update" "$build/setup/zx_pending.exe" \
  "$ZX_DEMO_DIR/update-setup/new/"
setup=$home/Updates/zavrometix-companions-$version-setup.exe
scripts/make-setup.sh "$ZX_DEMO_DIR/update-setup/new" "$version" "$setup"
# An older release installed: the same programs with other bytes at their end.
for program in "${programs[@]}"; do
  cp "$ZX_DEMO_DIR/update-setup/new/$program" "$home/$program"
  printf 'an older release' >>"$home/$program"
done
cp "$stub" "$home/Zavrometix.exe"
printf '[Common]\r\nCount=1\r\n[File1]\r\nFullName=%s\r\n' "$(win "$setup")" >"$home/Updates/~install.ini"
echo "-- the update list names the setup, without parameters:"
tr -d '\r' <"$home/Updates/~install.ini" | sed 's/^/   /'

# The older agent runs; it has made its (empty) log once its window is up.
timeout 60 scripts/wine-run.sh "$home/zx_agent.exe" >/dev/null 2>&1 &
for _ in $(seq 100); do [ -f "$home/data.zxt" ] && break; sleep 0.1; done
[ -f "$home/data.zxt" ] || { echo "the older agent did not start"; exit 1; }
echo "-- the older agent runs; update.exe $(win "$home/Zavrometix.exe")"
: >"$record"
started=$(date +%s%N)
timeout 120 scripts/wine-run.sh "$answering" "$(win "$update")" "$(win "$home/Zavrometix.exe")" | tr -d '\r' |
  sed 's/^/   /'
echo "-- update.exe and the setup took $((($(date +%s%N) - started) / 1000000)) ms"
echo "-- the programs afterwards:"
for program in "${programs[@]}"; do
  if cmp -s "$home/$program" "$ZX_DEMO_DIR/update-setup/new/$program"; then state="the new release"; else state="NOT replaced"; fi
  printf '   %-14s %s\n' "$program" "$state"
done
echo "-- left in the folder: $(cd "$home" && ls | tr '\n' ' ')"
echo "   (an old copy that still runs is deleted at the next restart of Windows)"
echo "-- the autostart value (32-bit view):"
timeout 30 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Zavrometix Agent' 2>/dev/null |
  tr -d '\r' | grep 'Zavrometix Agent' | sed 's/^ */   /'
grep -q '^start Zavrometix.exe' "$record" && echo "-- the main program was started again"
wait
