#!/usr/bin/env bash
# Prints a workbook as a Czech user sees it and makes the pictures of its two sheets:
#   scripts/print-workbook.sh WORKBOOK.xlsx NAME    → NAME.pdf, NAME-list1.png, NAME-chart.png beside it
# Calc takes its number format from the locale, so the numbers read "42,3" as the texts "38,00"
# beside them do. The locale is made from Debian's locale sources into a folder of its own, so the
# system's set of locales stays as it is, and Calc gets a profile of its own, thrown away after.
set -euo pipefail
workbook=$1 name=$2
dir=$(dirname "$workbook")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
localedef -i cs_CZ -f UTF-8 "$work/cs_CZ.UTF-8"
LOCPATH=$work LC_ALL=cs_CZ.UTF-8 LANG=cs_CZ.UTF-8 timeout 120 soffice \
  "-env:UserInstallation=file://$work/calc-profile" --headless --norestore \
  --convert-to pdf --outdir "$dir" "$workbook" >/dev/null 2>&1
pdf=$dir/$(basename "${workbook%.*}").pdf
[ "$pdf" = "$dir/$name.pdf" ] || mv "$pdf" "$dir/$name.pdf"
# Each sheet prints on one landscape page; the pictures keep the part with the cells and the chart.
pdftoppm -png -r 100 -f 1 -l 1 -x 45 -y 45 -W 1000 -H 230 -singlefile "$dir/$name.pdf" "$dir/$name-list1"
pdftoppm -png -r 100 -f 2 -l 2 -x 45 -y 45 -W 1000 -H 340 -singlefile "$dir/$name.pdf" "$dir/$name-chart"
