#!/usr/bin/env bash
# The tray agent on the demo data under Wine, drawn on a virtual desktop in an X server of its own;
# saves a screenshot with a reminder balloon into the demo folder (ZX_AGENT_SHOT names another
# file: the README's docs/agent-balloon.png was made with ZX_AGENT_SHOT=docs/agent-balloon.png).
# Run by scripts/demo.sh after the build (ZX_DEMO_DIR set); ZX_BUILD_DIR picks another build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ZX_BUILD_DIR:-$root/build/win32}
demo=${ZX_DEMO_DIR:?ZX_DEMO_DIR is set by scripts/demo.sh}
export WINEPREFIX=$demo/agent-prefix
work=$demo/agent
shot=${ZX_AGENT_SHOT:-$demo/agent-balloon.png}

# A display number nobody uses.
display=
for n in $(seq 87 120); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "demo-agent: no free X display" >&2; exit 1; }

xvfb_pid=
agent_pid=
cleanup() {
  timeout 30 env WINEPREFIX="$WINEPREFIX" "$root/scripts/wine-prefix.sh" stop || true
  [ -n "$agent_pid" ] && wait "$agent_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

echo "== The tray agent on the demo data (Xvfb :$display, Wine virtual desktop)"
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$demo/agent-xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display

"$root/scripts/wine-prefix.sh" init --desktop >/dev/null
rm -rf "$work"
mkdir -p "$work"
cp "$build/agent/zx_agent.exe" "$work/"
timeout 60 "$root/scripts/wine-run.sh" "$build/tools/zxdata/zxdata.exe" build demo/demo.json "$work" >/dev/null
echo "balloons due now (zxdata due):"
timeout 60 "$root/scripts/wine-run.sh" "$build/tools/zxdata/zxdata.exe" due "$work" >"$demo/agent-due.txt"
sed 's/^/  /' "$demo/agent-due.txt"

"$root/scripts/wine-run.sh" "$work/zx_agent.exe" >"$demo/agent.log" 2>&1 &
agent_pid=$!

# The desktop is plain blue and the balloon white: poll screenshots until enough white shows above
# the taskbar.
frame=$demo/agent-frame.png
found=
for _ in $(seq 1 60); do
  sleep 0.5
  /usr/bin/import -display ":$display" -window root "$frame" 2>/dev/null || continue
  pixels=$(/usr/bin/convert "$frame" -crop 1024x730+0+0 +repage -fill black +opaque white \
             -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0)
  if [ "${pixels:-0}" -gt 3000 ]; then found=1; break; fi
done
if [ -z "$found" ]; then
  echo "demo-agent: no balloon appeared within 30 s" >&2
  exit 1
fi
mkdir -p "$(dirname "$shot")"
cp "$frame" "$shot"
echo "screenshot with a reminder balloon: $shot"
