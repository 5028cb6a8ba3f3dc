#!/usr/bin/env bash
# The released (signed) programs at work under Wine, in the prefix that ZX_WINEARCH chooses:
# the plug-in loaded by the stand-in main program and exporting to the stand-in Excel,
# update.exe without parameters ending with 0, the agent started and closed; the signed update
# setup installing them silently, and the uninstaller it wrote removing them.
#   run_signed.sh DIST_DIR WIN32_BUILD_DIR
set -euo pipefail
dist=$(realpath "$1")
build=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
run() { timeout 60 "$root/scripts/wine-run.sh" "$@"; }
win() { winepath -w "$1" 2>/dev/null; }
fail() {
  echo "FAILED ($WINEARCH): $*"
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zx release žluva 日.XXXXXX")
trap 'timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$work" ${home:+"$home"} ${place:+"$place"}' EXIT
run cmd /c exit # the prefix made, if this is its first use
# Where a Windows of this kind puts a 32-bit program: "C:\Program Files (x86)" under WoW64.
program_files=$(winepath -u "$(run cmd /c echo %ProgramFiles% | tr -d '\r')")
home="$program_files/Zavrometix release $$"
rm -rf "$home"
mkdir -p "$home"
cp "$dist"/{zx_agent.exe,zx_excel.dll,update.exe} "$home/"

# The plug-in, from the main program's folder, exports the demo data into the stand-in Excel.
run "$build/tools/zxdata/zxdata.exe" build "$root/demo/demo.json" "$home" >/dev/null
cp "$build/tests/excel/stand_in_host.exe" "$home/"
"$root/tests/excel/register-stand-in.sh" "$build"
export ZX_EXCEL_RECORD
ZX_EXCEL_RECORD=$(win "$work/record.json")
run "$home/stand_in_host.exe" "$(win "$home/zx_excel.dll")" "$(win "$work/host.txt")" ||
  fail "the stand-in main program ended with $?"
host=$(tr -d '\r' <"$work/host.txt")
grep -qx "RunDLL removed 52" <<<"$host" || fail "RunDLL was not called as the main program calls it: $host"
grep -qx "returned" <<<"$host" || fail "the host did not go on after RunDLL"
/usr/bin/python3 - "$work/record.json" <<'PY' || fail "the export did not reach the stand-in Excel"
import json, sys
record = json.load(open(sys.argv[1]))
cells = {(c["row"], c["column"]): c["value"] for c in record["cells"]}
assert cells.get((1, 1)) == "Datum", cells.get((1, 1))
assert (3, 2) in cells and (4, 2) in cells, "no refuel rows"
assert record["live"] == 0, record["live"]
PY
echo "ok ($WINEARCH): the signed zx_excel.dll exported the demo vehicle's refuels"

# update.exe started without parameters ends at once with 0.
run "$home/update.exe" >/dev/null 2>&1 || fail "update.exe without parameters ended with $?"
echo "ok ($WINEARCH): the signed update.exe without parameters ended with 0"

# The agent starts on a folder without data (it creates an empty log, so that no reminder check
# holds it), and a close request ends it with 0.
rm -f "$home"/data.*
"$root/scripts/wine-run.sh" "$home/zx_agent.exe" >"$work/agent.out" 2>&1 &
agent=$!
for _ in $(seq 100); do
  [ -f "$home/data.zxt" ] && break
  kill -0 "$agent" 2>/dev/null || break
  sleep 0.1
done
[ -f "$home/data.zxt" ] || fail "the agent did not start (no data.zxt within 10 s)"
# The close request goes to the agent's windows; it is taken once the window exists.
for _ in $(seq 50); do
  run taskkill /im zx_agent.exe >"$work/taskkill.out" 2>&1 && break
  sleep 0.2
done
grep -q "Close message sent" "$work/taskkill.out" ||
  fail "no window of the agent took the close request: $(cat "$work/taskkill.out")"
status=0
timeout 20 tail --pid="$agent" -f /dev/null || fail "the agent did not end within 20 s of the close request"
wait "$agent" || status=$?
[ "$status" = 0 ] || fail "the agent ended with $status"
echo "ok ($WINEARCH): the signed zx_agent.exe started and ended with 0 on a close request"

# The signed setup still passes its own CRC check (the signature lies past the data it checks) and
# installs the signed programs it carries. NSIS takes "/D=" and "_?=" only unquoted and last, and
# wine quotes an argument with blanks: the command lines go through a .cmd file, whose "exit /b"
# hands on the exit code.
setup=$(cd "$dist" && ls zavrometix-companions-*-setup.exe)
place="$program_files/Zavrometix setup $$"
target="$place/the programs"
rm -rf "$place"
mkdir -p "$place"
cp "$dist/$setup" "$place/"
# Not beside the setup: "cmd /c" drops the quotes of a path with parentheses, as "(x86)".
run_cmd() {
  printf '@echo off\r\n%s\r\nexit /b %%errorlevel%%\r\n' "$1" >"$work/run.cmd"
  run cmd /c "$(win "$work/run.cmd")"
}
status=0
run_cmd "\"$(win "$place/$setup")\" /S /D=$(win "$target")" || status=$?
[ "$status" = 0 ] || fail "the signed setup /S /D=<a folder with blanks> ended with $status"
for program in zx_agent.exe zx_excel.dll update.exe; do
  cmp -s "$target/$program" "$dist/$program" || fail "the signed setup did not install the released $program"
done
[ -f "$target/zx_uninstall.exe" ] || fail "the signed setup wrote no zx_uninstall.exe"
echo "ok ($WINEARCH): the signed setup installed the released programs and ended with 0"
# The uninstaller it wrote is signed too, and intact (ZX_SIGN_CA: the issuer's certificate).
if [ -n "${ZX_SIGN_CA:-}" ]; then
  osslsigncode verify -CAfile "$ZX_SIGN_CA" -in "$target/zx_uninstall.exe" >"$work/verify.log" 2>&1 ||
    fail "the uninstaller the signed setup wrote does not verify: $(grep -v '^\s*$' "$work/verify.log" | tail -1)"
  echo "ok ($WINEARCH): the uninstaller it wrote is signed and verifies"
fi

# The uninstaller runs in place and returns when done.
status=0
run_cmd "\"$(win "$target/zx_uninstall.exe")\" /S _?=$(win "$target")" || status=$?
[ "$status" = 0 ] || fail "zx_uninstall.exe /S _?=<the folder> ended with $status"
for program in zx_agent.exe zx_excel.dll update.exe; do
  [ ! -e "$target/$program" ] || fail "zx_uninstall.exe left $program"
done
echo "ok ($WINEARCH): the uninstaller of the signed setup removed the programs and ended with 0"
