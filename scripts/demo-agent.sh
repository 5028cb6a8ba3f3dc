#!/usr/bin/env bash
# The tray agent on the demo data under Wine, drawn on a virtual desktop in an X server of its own,
# at 96 and at 144 dpi (100 % and 150 %). At each scale: a reminder balloon over the icon, and the
# menu opened by a right click on the icon, each cropped to the taskbar's corner and what shows above
# it. The pictures go into the demo folder, or into the folder ZX_AGENT_SHOTS names (docs/agent.md's
# were made with ZX_AGENT_SHOTS=docs):
#   agent-balloon.png, agent-menu.png                 96 dpi
#   agent-balloon-144dpi.png, agent-menu-144dpi.png   144 dpi
#   agent-tray.png   the icon in the taskbar's corner at both, enlarged four times
# Run by scripts/demo.sh after the build (ZX_DEMO_DIR set); ZX_BUILD_DIR picks another build and
# ZX_DISPLAY the X display number (default: the first free one from 87 on).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ZX_BUILD_DIR:-$root/build/win32}
demo=${ZX_DEMO_DIR:?ZX_DEMO_DIR is set by scripts/demo.sh}
export WINEPREFIX=$demo/agent-prefix
work=$demo/agent
shots=${ZX_AGENT_SHOTS:-$demo}
convert=/usr/bin/convert  # ImageMagick's, not another "convert" on PATH
width=1024
height=768

display=${ZX_DISPLAY:-}
if [ -z "$display" ]; then
  for n in $(seq 87 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
  done
fi
[ -n "$display" ] || { echo "demo-agent: no free X display" >&2; exit 1; }

xvfb_pid=
agent_pid=
stop_agent() {
  timeout 30 env WINEPREFIX="$WINEPREFIX" "$root/scripts/wine-prefix.sh" stop || true
  [ -n "$agent_pid" ] && wait "$agent_pid" 2>/dev/null || true
  agent_pid=
}
cleanup() {
  stop_agent
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "demo-agent: $*" >&2
  exit 1
}

echo "== The tray agent on the demo data (Xvfb :$display, Wine virtual desktop, 96 and 144 dpi)"
mkdir -p "$demo"
Xvfb ":$display" -screen 0 ${width}x${height}x24 -nolisten tcp >"$demo/agent-xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X$display ] || fail "Xvfb did not start on :$display (see $demo/agent-xvfb.log)"
export DISPLAY=:$display

"$root/scripts/wine-prefix.sh" init --desktop >/dev/null
rm -rf "$work"
mkdir -p "$work/no-reminders"
cp "$build/agent/zx_agent.exe" "$work/"
cp "$build/agent/zx_agent.exe" "$work/no-reminders/"
timeout 60 "$root/scripts/wine-run.sh" "$build/tools/zxdata/zxdata.exe" build demo/demo.json "$work" >/dev/null
echo "balloons due now (zxdata due):"
timeout 60 "$root/scripts/wine-run.sh" "$build/tools/zxdata/zxdata.exe" due "$work" >"$demo/agent-due.txt"
sed 's/^/  /' "$demo/agent-due.txt"
mkdir -p "$shots"

frame=$demo/agent-frame.png
# Takes a screenshot and finds in it the desktop's colour and the taskbar's top row: the desktop is
# one plain colour, and the first row of another colour in the middle column is the taskbar's.
desktop=
top=
grab() {
  /usr/bin/import -display ":$display" -window root "$frame" 2>/dev/null || return 1
  desktop=$($convert "$frame" -format '%[hex:p{8,8}]' info:)
  top=$($convert "$frame" -crop 1x$height+$((width / 2))+0 +repage txt:- |
    awk -v d="#$desktop" 'NR > 1 && $3 != d { sub(/^[0-9]+,/, "", $1); sub(/:$/, "", $1); print $1; exit }')
  [ -n "$top" ]
}
# The box "X Y" of what is not desktop above the taskbar in the right half (a balloon or a menu);
# fails while there is too little of it.
popup_box() {
  local half=$((width / 2)) mask=(-fill black -opaque "#$desktop" -fill white +opaque black)
  local pixels
  pixels=$($convert "$frame" -crop ${half}x${top}+${half}+0 +repage "${mask[@]}" -format '%[fx:int(mean*w*h)]' info:)
  [ "$pixels" -gt 2000 ] || return 1
  $convert "$frame" -crop ${half}x${top}+${half}+0 +repage "${mask[@]}" -format '%@' info: |
    tr 'x+' '  ' | awk -v half=$half '{ print $3 + half, $4 }'
}
# Polls screenshots until a balloon or a menu shows; prints its box.
wait_for_popup() {
  for _ in $(seq 1 60); do
    sleep 0.5
    grab && popup_box && return 0
  done
  return 1
}
# Saves the taskbar's corner up to the box's top left corner, with a margin.
save_corner() {
  local out=$1 x=$(($2 - 16)) y=$(($3 - 16))
  $convert "$frame" -crop $((width - x))x$((height - y))+$x+$y +repage -strip "$out"
  echo "  $out ($((width - x))x$((height - y)))"
}
# The icon's centre "X Y": what is not taskbar at the taskbar's right end.
icon_centre() {
  local w h x y
  read -r w h x y < <($convert "$frame" -crop 96x$((height - top))+$((width - 96))+$top +repage -fuzz 3% \
                       -format '%@' info: | tr 'x+' '  ')
  [ "$w" -ge 8 ] && [ "$w" -lt 96 ] || return 1
  echo "$((width - 96 + x + w / 2)) $((top + y + h / 2))"
}

for dpi in 96 144; do
  suffix=$([ $dpi = 96 ] && echo "" || echo "-${dpi}dpi")
  echo "-- $dpi dpi"
  # Wine reads the scale when its server starts.
  timeout 30 "$root/scripts/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d $dpi /f >/dev/null 2>&1 || fail "cannot set $dpi dpi"
  stop_agent

  # A reminder balloon: the demo data has reminders due now.
  "$root/scripts/wine-run.sh" "$work/zx_agent.exe" >"$demo/agent.log" 2>&1 &
  agent_pid=$!
  box=$(wait_for_popup) || fail "no balloon appeared within 30 s at $dpi dpi"
  save_corner "$shots/agent-balloon$suffix.png" $box
  stop_agent

  # The menu, opened by a right click on the icon, from a folder without reminders (no balloon).
  "$root/scripts/wine-run.sh" "$work/no-reminders/zx_agent.exe" >"$demo/agent.log" 2>&1 &
  agent_pid=$!
  icon=
  for _ in $(seq 1 40); do
    sleep 0.25
    grab && icon=$(icon_centre) && break
  done
  [ -n "$icon" ] || fail "no icon in the taskbar at $dpi dpi"
  # The taskbar's right end, 48 points wide, for the close-up of the icon.
  corner=$((48 * dpi / 96))
  $convert "$frame" -crop ${corner}x$((height - top))+$((width - corner))+$top +repage "$demo/agent-corner$suffix.png"
  read -r cx cy <<<"$icon"
  echo "  icon at $cx,$cy"
  xdotool mousemove "$cx" "$cy" click 3
  box=$(wait_for_popup) || fail "no menu opened at $dpi dpi"
  save_corner "$shots/agent-menu$suffix.png" $box
  stop_agent
done

# The two taskbar corners side by side, each pixel drawn four times as large: the icon is drawn
# pixel for pixel at 16 and at 24 pixels.
$convert "$demo/agent-corner.png" "$demo/agent-corner-144dpi.png" -scale 400% -bordercolor '#9a9a9a' -border 2 \
  -background white -gravity south +smush 24 -strip "$shots/agent-tray.png"
echo "  $shots/agent-tray.png (96 and 144 dpi, enlarged four times)"
