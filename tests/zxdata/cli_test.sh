#!/usr/bin/env bash
# zxdata from the command line: RUNNER EXE (RUNNER is "env" natively, the Wine wrapper for Windows).
# The demo data must come back byte for byte, in either build, so both builds dump it identically.
set -u
runner=$1 exe=$2
demo=$ZX_SOURCE_DIR/demo/demo.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
zxdata() { timeout 60 "$runner" "$exe" "$@" >"$work/out" 2>"$work/err"; }

# build then dump gives the input back, byte for byte
mkdir "$work/d" "$work/d0"
zxdata build "$demo" "$work/d" && ok || fail "build of the demo data: $(cat "$work/err")"
zxdata build "$demo" "$work/d0" && ok || fail "second build of the demo data: $(cat "$work/err")"
zxdata dump "$work/d" && ok || fail "dump: $(cat "$work/err")"
cmp -s "$work/out" "$demo" && ok || fail "dump differs from the demo data: $(diff "$work/out" "$demo" | head -5)"

# an existing file is not overwritten without --force, and stays as it was
cp "$work/d/data.zxt" "$work/before"
echo '{"data.zxt": {"vehicles": []}}' >"$work/small.json"
if zxdata build "$work/small.json" "$work/d"; then fail "overwrote without --force"; else ok; fi
grep -q -- "--force" "$work/err" && ok || fail "no hint at --force: $(cat "$work/err")"
cmp -s "$work/before" "$work/d/data.zxt" && ok || fail "data.zxt changed by a refused build"
zxdata build "$work/small.json" "$work/d" --force && ok || fail "--force refused: $(cat "$work/err")"
[ "$(stat -c %s "$work/d/data.zxt")" = 92 ] && ok || fail "--force did not replace data.zxt"

# bad input: one line naming the place, exit 2, and nothing written at all
mkdir "$work/e"
bad() {  # json expected-message-fragment
  printf '%s' "$1" >"$work/bad.json"
  if zxdata build "$work/bad.json" "$work/e"; then fail "accepted: $1"; return; fi
  [ "$(wc -l <"$work/err")" = 1 ] && grep -qF -- "$2" "$work/err" && ok || fail "for $1 the error was: $(cat "$work/err")"
  [ -z "$(ls -A "$work/e")" ] && ok || fail "files left behind for: $1"
}
bad '{"data.zxt": {"vehicles": [' 'malformed JSON'
bad '{"data.xyz": {}}' 'unknown file "data.xyz"'
bad '{"data.zxi": {"entries": [{"id": 1, "text": "€ ok"}]}, "data.zxt": {"vehicles": [{"name": "日本", "key": "A"}]}}' 'data.zxt/vehicles/0/name: character 1 cannot be written in Windows-1250'
bad '{"data.zxt": {"vehicles": [{"name": "A", "key": "TOOLONGKEY"}]}}' 'data.zxt/vehicles/0/key: a text of 10 characters is longer than 7'
bad '{"data.zxt": {"refuels": [{"day": 1, "month": 1, "year": 2024, "odometer": 4294967296, "litres": 1, "price": 1, "vehicleKey": "A"}]}}' 'data.zxt/refuels/0/odometer: 4294967296 is out of range 0..4294967295'
bad '{"data.zxu": {"reminders": [{"vehicleKey": "A", "trigger": "Sometimes", "textId": 1}]}}' 'data.zxu/reminders/0/trigger: unknown trigger "Sometimes"'
bad '{"data.ini": {"Actual": 1}, "data.zxu": {"version": "2.10"}}' 'data.zxu/version: a text of 4 characters is longer than 3'

# the export's sheet from the files, as CSV, checked by hand once: consumption 40 l / 660 km = 6,06
here=$(dirname "$0")
zxdata sheet "$work/d0" && ok || fail "sheet: $(cat "$work/err")"
cmp -s "$work/out" "$here/demo-sheet.csv" && ok || fail "sheet differs: $(diff "$work/out" "$here/demo-sheet.csv" | head -5)"
zxdata sheet "$work/d0" --vehicle 2 --method 2 && ok || fail "sheet of vehicle 2: $(cat "$work/err")"
cmp -s "$work/out" "$here/demo-sheet-fab.csv" && ok || fail "sheet of vehicle 2 differs: $(diff "$work/out" "$here/demo-sheet-fab.csv" | head -5)"
zxdata sheet "$work/d0" --format json && ok || fail "sheet as JSON: $(cat "$work/err")"
for cell in '{ "row": 3, "column": 2, "type": "integer", "value": 41250 }' \
            '{ "row": 3, "column": 3, "type": "double", "value": 42.3 }' \
            '{ "row": 4, "column": 6, "type": "text", "value": "6,06" }' '"bold": "A1:G1"'; do
  grep -qF -- "$cell" "$work/out" && ok || fail "sheet as JSON lacks $cell"
done
# workbooks come from the native build (workbook_test.py); the Windows build, without the
# library, says so in one line and writes nothing
if [ "$runner" != env ]; then
  if zxdata sheet "$work/d0" --format xlsx -o "$work/sheet.xlsx"; then fail "zxdata.exe wrote a workbook"; else ok; fi
  [ "$(tr -d '\r' <"$work/err")" = "zxdata: sheet: --format xlsx: workbooks are written by the native build of zxdata" ] &&
    ok || fail "zxdata.exe --format xlsx said: $(cat "$work/err")"
  [ ! -e "$work/sheet.xlsx" ] && ok || fail "zxdata.exe left $work/sheet.xlsx"
fi
if zxdata sheet "$work/e"; then fail "sheet of a folder without data.zxt"; else ok; fi
[ -z "$(ls -A "$work/e")" ] && ok || fail "sheet created files in a folder without data.zxt"

# a log that ends before the records its head announces: one line naming the file, exit 2
mkdir "$work/t"
head -c 303 "$work/d0/data.zxt" >"$work/t/data.zxt" 2>/dev/null
if zxdata dump "$work/t"; then fail "dump of a cut log succeeded"; else ok; fi
tr -d "\r" <"$work/err" | grep -qx "zxdata: data.zxt: Read beyond end of file" && ok || fail "cut log: $(cat "$work/err")"

zxdata dump "$work/no such dir" && fail "dump of a missing directory succeeded" || ok
[ "$(wc -l <"$work/err")" = 1 ] && ok || fail "dump error is not one line: $(cat "$work/err")"

# where: the VirtualStore rule on facts given; the Windows build reads the rest from Wine
facts=(--main-program legacy --enable-lua 1 --local-app-data 'C:\L' --protected 'C:\Program Files')
where() {  # folder extra-option expected-decision expected-copy-or-empty
  zxdata where "$1" "${facts[@]}" $2 || { fail "where $1 $2: $(cat "$work/err")"; return; }
  grep -qxF "$3" <(tr -d '\r' <"$work/out") && ok || fail "where $1 $2 decided: $(cat "$work/out")"
  if [ -n "$4" ]; then grep -qF "$4" "$work/out"; else ! grep -q VirtualStore "$work/out"; fi &&
    ok || fail "where $1 $2 names: $(cat "$work/out")"
}
where 'C:\PROGRAM FILES\Zavrometix\' '' 'virtualised: its files are read from the VirtualStore where a copy exists' \
  'C:\L\VirtualStore\PROGRAM FILES\Zavrometix\Updates\~install.ini'
where 'C:\Program Files Old\Zavrometix' '' 'not virtualised: the folder is not under Program Files, ProgramData or Windows' ''
where 'C:\Program Files\Zavrometix' '--enable-virtualization 0' \
  'not virtualised: switched off by policy (EnableVirtualization 0)' ''

echo "zxdata.cli: $passed passed, $failed failed"
[ "$failed" = 0 ]
