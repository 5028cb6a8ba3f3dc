#!/usr/bin/env bash
# Makes the update setup from a folder holding zx_agent.exe, zx_excel.dll, update.exe and the
# setup's helper zx_pending.exe (which the setup runs and does not install):
#   scripts/make-setup.sh PROGRAMS_DIR VERSION OUT.exe
# The release makes it from its (signed) programs; the Windows tests from the build's.
# ZX_SIGN_UNINSTALLER, when set, is a command that signs the file it is given in place: the
# uninstaller inside the setup is signed with it.
set -euo pipefail
[ $# = 3 ] || { echo "usage: $0 PROGRAMS_DIR VERSION OUT.exe" >&2; exit 2; }
programs=$(realpath "$1") version=$2 out=$(realpath -m "$3")
for program in zx_agent.exe zx_excel.dll update.exe zx_pending.exe; do
  [ -f "$programs/$program" ] || { echo "make-setup: no $program in $programs" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# makensis prints its whole script; only a failure's output is worth showing.
defines=(-DVERSION="$version" -DPROGRAMS="$programs" -DOUTFILE="$out")
[ -n "${ZX_SIGN_UNINSTALLER:-}" ] && defines+=(-DSIGN_UNINSTALLER="$ZX_SIGN_UNINSTALLER")
if ! makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$(dirname "$0")/../setup/zx_setup.nsi" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
