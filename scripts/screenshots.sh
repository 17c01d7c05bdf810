#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ (or the folder given as $2) by
# driving the real program under Xvfb with a plain window manager.
# Usage: [SCALE=2] scripts/screenshots.sh [build folder] [output folder]
# SCALE=2 runs the program at twice the size (QT_SCALE_FACTOR), as on a
# high-density screen.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(xvfb xauth imagemagick openbox xdotool)
scripts/install-packages.sh "${packages[@]}"

build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screenshots}")
mkdir -p "$out"
scale=${SCALE:-1}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

export XDG_CONFIG_HOME=$config build out scale QT_SCALE_FACTOR=$scale
xvfb-run -a -s "-screen 0 $((1280 * scale))x$((800 * scale))x24" bash -c '
set -euo pipefail
openbox >/dev/null 2>&1 &
sleep 1

window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
shoot() { sleep 0.7; import -frame -window "$(window "$1")" "$out/$2.png"; }
click() {  # window title, x, y inside its client area in unscaled pixels
    local id; id=$(window "$1")
    xdotool mousemove --window "$id" $(($2 * scale)) $(($3 * scale)) click 1
}

"$build/bin/ravelin2" &
program=$!
sleep 1
import -window root -crop "$((320 * scale))x$((240 * scale))+$((480 * scale))+$((280 * scale))" \
    "$out/splash.png"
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
xdotool mousemove --window "$id" $((300 * scale)) $((40 * scale)) click 3
sleep 0.5
xdotool key Down Down Return
shoot "Ravelin 2" main-window
xdotool mousemove --window "$id" $((300 * scale)) $((40 * scale)) click 3
sleep 0.7
eval "$(xdotool getwindowgeometry --shell "$id")"
import -window root \
    -crop "$((480 * scale))x$((180 * scale))+$((X - 10 * scale))+$((Y - 35 * scale))" \
    "$out/view-popup.png"
xdotool key Escape
# A plain message box: Settings, Editor, Save settings.
xdotool key alt+s
sleep 0.3
xdotool key Return
window "Editor Settings" >/dev/null
click "Editor Settings" 290 252
# The box has the title of the main window; it is the newer of the two.
sleep 0.7
import -frame -window "$(xdotool search --sync --onlyvisible --name "^Ravelin 2\$" | tail -1)" \
    "$out/message-box.png"
xdotool key Return
sleep 0.5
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
