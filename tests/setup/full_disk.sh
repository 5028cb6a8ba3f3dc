#!/usr/bin/env bash
# The setup on a full disk: the folder a tmpfs with room for the three old programs and the first
# two new ones, but not the third, so that the copy of update.exe fails after the others are in
# place. Mounted in a mount namespace of its own, with the whole Wine session inside it:
#   full_disk.sh TEST_EXE AGENT_EXE PLUGIN_DLL UPDATE_EXE     (ZX_WINE_RUN: the Wine wrapper)
# Exit 77 (skipped) where that cannot be done.
set -u
test_exe=$1 agent=$2 plugin=$3 updater=$4
source "$(dirname "$0")/../support/mount_namespace.sh"
name="full disk $$"
folder="$WINEPREFIX/drive_c/$programs/Zavrometix/$name"
work=$(mktemp -d)
trap 'rmdir "$folder" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$folder" || exit 1
export ZX_FULL_DISK_FOLDER="C:\\$programs\\Zavrometix\\$name"

# tmpfs counts whole pages: each old program (the new one and a few bytes more) and the new agent
# and plug-in fit, half of the new update.exe does not.
pages() { echo $(( ($(stat -c %s "$1") + 16 + 4095) / 4096 )); }
size=$(( 2 * ($(pages "$agent") + $(pages "$plugin")) + $(pages "$updater") + $(pages "$updater") / 2 ))

timeout 30 wineserver -k 2>/dev/null
unshare -m bash -c '
  mount -t tmpfs -o size=$(( $2 * 4 ))k tmpfs "$1" || exit 77
  timeout 120 "$ZX_WINE_RUN" "$3" --gtest_filter="SetupTest.ACopyThatFailsOnAFullDisk*" >"$4/out" 2>&1
  code=$?
  timeout 30 wineserver -k 2>/dev/null
  umount "$1"
  exit $code' namespace "$folder" "$size" "$test_exe" "$work"
code=$?
cat "$work/out" 2>/dev/null
[ $code = 77 ] && skip "no tmpfs could be mounted"
grep -q '^\[       OK \] SetupTest.ACopyThatFailsOnAFullDisk' "$work/out" || { echo "FAILED: the case did not run and pass"; exit 1; }
exit $code
