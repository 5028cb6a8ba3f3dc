#!/usr/bin/env bash
# zxdata due on the demo data at fixed moments: the balloons, their order and the date limit's edge.
set -euo pipefail
zxdata=$1 demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$zxdata" build "$demo" "$dir" >/dev/null

fail=0
expect() {  # expect NOW EXPECTED-OUTPUT
  local got
  got=$("$zxdata" due "$dir" --now "$1")
  if [ "$got" != "$2" ]; then
    printf 'at %s expected:\n%s\ngot:\n%s\n' "$1" "$2" "$got" >&2
    fail=1
  fi
}
tab=$'\t'
oil="Škoda Octavia Combi${tab}Výměna oleje a filtrů"
stk="Škoda Octavia Combi${tab}Technická kontrola (STK) – objednat termín"
insurance="Fabia – služební${tab}Zaplatit povinné ručení"
expect 2024-06-01T08:59:59 "$oil"
expect 2024-06-01T09:00:00 "$oil"$'\n'"$stk"
expect 2024-11-01T12:00:00 "$oil"$'\n'"$stk"$'\n'"$insurance"

if "$zxdata" due "$dir" --now 2024-13-01T00:00:00 >/dev/null 2>&1; then echo "a bad --now was accepted" >&2; fail=1; fi
if "$zxdata" due "$dir/none" >/dev/null 2>&1; then echo "a missing folder was accepted" >&2; fail=1; fi
exit $fail
