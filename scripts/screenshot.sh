#!/bin/bash
# Screenshots of the window for the README, after a job on the sample report
# (needs xvfb, xdotool and imagemagick);
# run under xvfb-run:
#   xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh docs/window-automatic.png automatic
#   xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh docs/window-manual.png manual
#   xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh docs/window-failure.png failure
#   xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/screenshot.sh docs/window-keyboard.png keyboard
# The manual one runs the steps up to the structure's application with an
# exchange pair that changes a name's length, so every caption shows. The
# failure one starts the window on a report that does not exist and takes
# the window with its message box; the keyboard one tabs to the source's
# "..." button.
set -euo pipefail
out=$1; mode=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/config/rastolin"
cp "$root/examples/Mai.lst" "$work/"
printf 'ORT=WOHNORT\r\n' >"$work/config/rastolin/rastolin.xch"
args=()
[ "$mode" = failure ] && args=("$work/Fehlt.lst")
XDG_CONFIG_HOME="$work/config" "$root/build/rastolin" "${args[@]}" &
pid=$!
sleep 2
wid=$(xdotool search --name '^Rastolin$' | head -1)
click() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; sleep 0.3; }

if [ "$mode" = failure ]; then
  # The window and the box over it: the screen's black background cut away.
  sleep 1
  import -window root "$work/screen.png"
  convert "$work/screen.png" -trim +repage "$out"
  exit 0
fi
if [ "$mode" = keyboard ]; then
  xdotool windowfocus --sync "$wid"
  # From the memo: the target's button and name, then the source's button.
  xdotool key --window "$wid" Tab Tab Tab
  sleep 0.5
  import -window "$wid" "$out"
  exit 0
fi

if [ "$mode" = manual ]; then
  # Shift+Ctrl+middle on the picture, then untick the mode box.
  xdotool keydown shift keydown ctrl
  click 60 150 2
  xdotool keyup ctrl keyup shift
  click 124 75
fi
# Daten-Quelle: the open dialog, the report's path typed in.
click 40 23
dialog=$(xdotool search --sync --name '^Öffnen$' | head -1)
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$work/Mai.lst"
xdotool key Return
sleep 2
if [ "$mode" = manual ]; then
  # Finde ANFANG, Finde ENDE, Leerstellen entfernen, Vorspann/Nachspann,
  # Kommentarzeilen, Strukturanalyse, Strukturanalyse anwenden.
  for top in 6 22 54 70 86 102 118; do click 21 $((86 + top + 8)); done
fi
# A larger font in the memo, so the text can be read.
for _ in 1 2 3 4 5; do click 380 140 3; done
xdotool mousemove --window "$wid" 600 300
sleep 0.5
import -window "$wid" "$out"
