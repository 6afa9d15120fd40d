#!/bin/bash
# Screenshot of the window for the README; run under xvfb-run:
#   xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh docs/window-manual.png manual
out=$1; mode=$2
"$(dirname "$0")/../build/rastolin" &
pid=$!
sleep 2
wid=$(xdotool search --name '^Rastolin$' | head -1)
if [ "$mode" = manual ]; then
  eval $(xdotool getwindowgeometry --shell $wid)
  # Shift+Ctrl+middle on the picture, then untick the mode box
  xdotool keydown shift keydown ctrl
  xdotool mousemove --window $wid 60 150 click 2
  xdotool keyup ctrl keyup shift
  sleep 0.3
  xdotool mousemove --window $wid 120 76 click 1
  sleep 0.5
fi
import -window "$wid" "$out"
kill $pid
