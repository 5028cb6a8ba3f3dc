#!/usr/bin/env bash
# The agent in a program folder that the user may not write, with no data.zxt yet:
#   read_only_folder.sh TEST_EXE AGENT_EXE     (ZX_WINE_RUN: the Wine wrapper of the run)
# Wine grants every program an administrator's rights, and root passes any Unix right, so the
# folder is bind-mounted read-only in a mount namespace of its own, and the whole Wine session runs
# inside it with a wineserver of its own: a server started outside would write straight through.
# Exit 77 (skipped) where that cannot be done; the test program checks the folder is read-only.
set -u
test_exe=$1 agent_exe=$2
source "$(dirname "$0")/../support/mount_namespace.sh"
name="read-only $$"
folder="$WINEPREFIX/drive_c/$programs/Zavrometix/$name"
work=$(mktemp -d)
trap 'rm -rf "$folder" "$work"' EXIT
mkdir -p "$folder" && cp "$agent_exe" "$folder/zx_agent.exe" || exit 1
export ZX_READONLY_AGENT_FOLDER="C:\\$programs\\Zavrometix\\$name"

started=$(date +%s%N)
# The run's server saves the registry and ends; the next one starts inside the namespace.
timeout 30 wineserver -k 2>/dev/null
unshare -m bash -c '
  mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 77
  timeout 100 "$ZX_WINE_RUN" "$2" --gtest_filter="AgentTest.InAFolderThatMayNotBeWritten*" >"$3/out" 2>&1
  code=$?
  timeout 30 wineserver -k 2>/dev/null
  exit $code' namespace "$folder" "$test_exe" "$work"
code=$?
cat "$work/out" 2>/dev/null
[ $code = 77 ] && skip "the folder could not be mounted read-only"
echo "namespace, server and test: $(( ($(date +%s%N) - started) / 1000000 )) ms"
# A filter that matched nothing, or a skip inside, would pass without proving anything.
grep -q '^\[       OK \] AgentTest.InAFolderThatMayNotBeWritten' "$work/out" || { echo "FAILED: the case did not run and pass"; exit 1; }
exit $code
