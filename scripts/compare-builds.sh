#!/usr/bin/env bash
# Compares the programs of two builds byte for byte.
#   compare-builds.sh DIR_A DIR_B FILE...     (FILE relative to both folders)
# Names each file that differs with its first differing offset; exit 1 if any differs.
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: $0 DIR_A DIR_B FILE..." >&2; exit 2; }
a=$1 b=$2
shift 2
status=0
for file in "$@"; do
  if [ ! -f "$a/$file" ] || [ ! -f "$b/$file" ]; then
    echo "$file: missing from one of the builds"
    status=1
    continue
  fi
  difference=$(cmp -- "$a/$file" "$b/$file" 2>&1) && continue
  status=1
  # cmp counts bytes from 1: "... differ: byte N, line L"; for a shorter file "EOF on X after byte N".
  if [[ $difference =~ differ:\ (char|byte)\ ([0-9]+) ]]; then
    offset=$((BASH_REMATCH[2] - 1))
  elif [[ $difference =~ after\ byte\ ([0-9]+) ]]; then
    offset=${BASH_REMATCH[1]}
  elif [[ $difference =~ EOF\ on\ .*\ which\ is\ empty ]]; then
    offset=0
  else
    echo "$file: differs ($difference)"
    continue
  fi
  printf '%s: differs first at offset %d (0x%X)\n' "$file" "$offset" "$offset"
done
exit $status
