#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ by driving the real program under
# Xvfb with a plain window manager. Usage: scripts/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(xvfb xauth imagemagick openbox xdotool)
scripts/install-packages.sh "${packages[@]}"

build=$(realpath "${1:-build}")
out=$(realpath docs/screenshots)
mkdir -p "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

export XDG_CONFIG_HOME=$config build out
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
set -euo pipefail
openbox >/dev/null 2>&1 &
sleep 1

window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
shoot() { sleep 0.7; import -frame -window "$(window "$1")" "$out/$2.png"; }
click() {  # window title, x, y inside its client area
    local id; id=$(window "$1")
    xdotool mousemove --window "$id" "$2" "$3" click 1
}

"$build/bin/ravelin2" &
program=$!
sleep 1
import -window root -crop 320x240+480+280 "$out/splash.png"
shoot "Settings not found." first-run-warning
xdotool key Return
sleep 0.5
click "Editor Settings" 100 50
xdotool type --delay 20 "/home/player/Westwood/Sun/SUN.EXE"
xdotool key ctrl+a
shoot "Editor Settings" editor-settings
click "Editor Settings" 290 252
sleep 0.7
# The hint bar, through the tool bar pop-up menu.
click "Ravelin 2" 300 40
id=$(window "Ravelin 2")
xdotool mousemove --window "$id" 300 40 click 3
sleep 0.5
xdotool key Down Down Return
shoot "Ravelin 2" main-window
xdotool mousemove --window "$id" 300 40 click 3
sleep 0.7
eval "$(xdotool getwindowgeometry --shell "$id")"
import -window root -crop "480x180+$((X - 10))+$((Y - 35))" "$out/view-popup.png"
xdotool key Escape
xdotool key ctrl+F1
shoot "About Ravelin 2" about
xdotool key Return
xdotool key alt+s
sleep 0.3
xdotool key Down Return
shoot "View settings" view-settings
click "View settings" 60 100
xdotool key alt+f
sleep 0.3
xdotool key Up Return
shoot "Ravelin 2 - quit" quit-dialog
click "Ravelin 2 - quit" 141 52
sleep 0.5
kill "$program"
'
echo "Screenshots in $out"
