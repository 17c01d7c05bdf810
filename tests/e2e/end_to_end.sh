#!/usr/bin/env bash
# Drives the real program under Xvfb and openbox from a new project to a saved
# Tiberian Sun and Firestorm campaign, applies them to a game folder and checks
# the files there byte for byte. On the way it sends the window manager's close
# (Alt+F4) to the dialog windows and answers with the keyboard, as a user does.
# Usage: end_to_end.sh BIN_DIR SOURCE_DIR
# Needs xvfb-run, xauth, openbox and xdotool; a missing one fails the test.
# With E2E_SHOTS=folder, a screenshot of the screen is left there on failure
# (needs ImageMagick's import).
set -euo pipefail

wait_limit=20  # seconds for any one window to appear or go away

if [[ -z ${RV2_E2E_WORK:-} ]]; then
    if (($# != 2)); then
        echo "usage: $0 BIN_DIR SOURCE_DIR" >&2
        exit 2
    fi
    for tool in xvfb-run xauth openbox xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL: $tool is missing (scripts/build.sh installs it)" >&2
            exit 1
        fi
    done
    bin=$(realpath "$1")
    source_dir=$(realpath "$2")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export RV2_E2E_WORK=$work RV2_E2E_BIN=$bin RV2_E2E_SOURCE=$source_dir
    timeout 100 xvfb-run -a -s "-screen 0 1280x800x24" "$0"
    exit
fi

work=$RV2_E2E_WORK
game=$work/game
project=$work/project
mkdir -p "$game" "$project" "$work/config/Ravelin2"
: >"$game/SUN.EXE"
# The game's own list, which Apply must keep as battle.ini.orig.
printf '[Battles]\r\n1=ORIGINAL\r\n' >"$game/battle.ini"
cp "$game/battle.ini" "$work/original-battle.ini"

# Settings that take the program straight to the main window.
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Ravelin2]' \
    "\"TSExe\"=\"$game/SUN.EXE\"" '"Lang"="English"' '"autosave"=dword:00000000' \
    '"shortcutBar"=dword:00000001' '"hintBar"=dword:00000001' \
    >"$work/config/Ravelin2/settings.reg"
export XDG_CONFIG_HOME=$work/config

program=
fail() {
    echo "FAIL: $*" >&2
    echo "Visible windows:" >&2
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "  $(xdotool getwindowname "$id" 2>/dev/null)" >&2
    done
    if [[ -n ${E2E_SHOTS:-} ]] && command -v import >/dev/null; then
        mkdir -p "$E2E_SHOTS"
        import -window root "$E2E_SHOTS/end_to_end-failure.png" || true
    fi
    [[ -n $program ]] && kill "$program" 2>/dev/null
    exit 1
}

# The id of the visible window whose whole title is $1 (an extended regex).
# A search fails now and then with BadWindow when another window closes while
# it looks; it is then run again. Call it as id=$(window ...), so that a
# failure ends the script.
window() {
    local id deadline=$((SECONDS + wait_limit))
    until id=$(timeout "$wait_limit" xdotool search --sync --onlyvisible --name "^$1\$" \
        2>/dev/null | head -1) && [[ -n $id ]]; do
        ((SECONDS < deadline)) || fail "no window \"$1\" within $wait_limit s"
        sleep 0.1
    done
    echo "$id"
}

# Waits until no visible window is titled $1; a search that fails with an X
# error prints it and does not count.
gone() {
    local deadline=$((SECONDS + wait_limit))
    while [[ -n $(xdotool search --onlyvisible --name "^$1\$" 2>&1) ]]; do
        ((SECONDS < deadline)) || fail "window \"$1\" still open after $wait_limit s"
        sleep 0.1
    done
}

# Tried again until the window manager is up and has given the window focus.
focus() {
    local deadline=$((SECONDS + wait_limit))
    until timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "could not focus window $1"
        sleep 0.1
    done
}

# Clicks at client coordinates of the window titled $1.
click() {
    local id
    id=$(window "$1")
    focus "$id"
    xdotool mousemove --sync --window "$id" "$2" "$3" click 1
}

keys() { xdotool key --delay 30 "$@"; }
typed() { xdotool type --delay 15 "$1"; }

# Types a path into the file dialog $1 (its id) titled $2 and accepts it with
# Enter. The file name's completer may open its list while the path is typed,
# and an open list takes that Enter for itself: while the dialog is still the
# active window a few seconds later, Enter is pressed again.
save_as() {
    local deadline=$((SECONDS + wait_limit)) next=$((SECONDS + 3))
    typed "$3"
    keys Return
    while [[ -n $(xdotool search --onlyvisible --name "^$2\$" 2>&1) ]]; do
        ((SECONDS < deadline)) || fail "window \"$2\" still open after $wait_limit s"
        if ((SECONDS >= next)) && [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; then
            keys Return
            next=$((SECONDS + 3))
        fi
        sleep 0.1
    done
}

# A message box titled "Ravelin 2" (the main window then names its project):
# wait for it, close it with Enter and wait until it is gone.
dismiss_message() {
    local id
    id=$(window 'Ravelin 2')
    focus "$id"
    keys Return
    gone 'Ravelin 2'
}

# The same while the main window, with no project, is titled "Ravelin 2" too:
# the box is the newer window of the two.
dismiss_box_over_main() {
    local id deadline=$((SECONDS + wait_limit))
    until (($(xdotool search --onlyvisible --name '^Ravelin 2$' 2>/dev/null | wc -l) > 1)); do
        ((SECONDS < deadline)) || fail "no message box over the main window"
        sleep 0.1
    done
    id=$(xdotool search --onlyvisible --name '^Ravelin 2$' | tail -1)
    focus "$id"
    keys Return
    deadline=$((SECONDS + wait_limit))
    while (($(xdotool search --onlyvisible --name '^Ravelin 2$' 2>/dev/null | wc -l) > 1)); do
        ((SECONDS < deadline)) || fail "the message box over the main window stays open"
        sleep 0.1
    done
}

# The window manager's close request, as its close box or Alt+F4 sends it.
close_request() {
    local id
    id=$(window "$1")
    focus "$id"
    keys alt+F4
}

main_title='Ravelin 2 - e2e\.rv'
# Client coordinates of a campaign panel's controls: the menu bar, the tool bar
# (41 pixels) and the hint bar (32 pixels) lie above the panel.
panel_top=
panel() { click "$main_title" "$1" $((panel_top + $2)); }
# The tool bar's buttons (32 x 31, top 2), by their left edge.
tool_button() { click "$main_title" $(($1 + 16)) $((panel_top - 73 + 17)); }

openbox >/dev/null 2>&1 &
"$RV2_E2E_BIN/ravelin2" >"$work/program.log" 2>&1 &
program=$!

main=$(window 'Ravelin 2')
focus "$main"

# Editor settings refuses the window manager's close: only its buttons close it.
keys alt+s Return            # Settings, Editor
settings=$(window 'Editor Settings')
# Its frame asks for moving only (the Motif hints that KWin, Mutter and Xfwm
# follow; openbox draws its buttons all the same).
if command -v xprop >/dev/null; then
    hints=$(xprop -id "$settings" _MOTIF_WM_HINTS)
    [[ $hints == *"= 0x3, 0x4, 0xa, 0x0, 0x0" ]] || fail "Editor settings frame hints: $hints"
fi
close_request 'Editor Settings'
sleep 0.5
window 'Editor Settings' >/dev/null
keys Escape                  # Cancel
gone 'Editor Settings'

# Closing New scenario by the window manager acts as Cancel: it opens again with
# no box ticked, so the two clicks below tick both.
focus "$main"
keys ctrl+n
window 'New scenario' >/dev/null
click 'New scenario' 20 40   # battleCheck
close_request 'New scenario'
gone 'New scenario'

focus "$main"
keys ctrl+n
window 'New scenario' >/dev/null
click 'New scenario' 20 40   # battleCheck
click 'New scenario' 20 64   # battlefsCheck
click 'New scenario' 229 148 # acceptBtn
dialog=$(window 'Saving your project\.\.\.')
focus "$dialog"
save_as "$dialog" 'Saving your project\.\.\.' "$project/e2e.rv"
main=$(window "$main_title")
gone 'New scenario'

# The panel fills the lowest 315 rows of the window.
panel_top=$(( $(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p') - 315 ))

# Tiberian Sun panel, through its tool button (Accept leaves Firestorm showing).
tool_button 56          # tbEditTS
panel 150 42           # battleCombo
typed 'E2E TS'
keys Tab Down Down     # ListBox1: "Nod"
keys Tab               # mapEdit
typed 'E2EMAP01.MAP'
keys Tab Tab           # browseBtn, movieEdit
typed 'E2EEND'
keys Tab               # descEdit
typed 'End to end, Tiberian Sun'
panel 368 268          # saveBtn
dismiss_message

# Firestorm panel, through its tool button.
tool_button 88          # tbEditFS
panel 150 42           # battlefsCombo
typed 'E2E FS'
keys Tab Tab End       # removefsBtn, ListBox2: "Firestorm"
keys Tab ctrl+a        # mapFsEdit, which shows the read default
typed 'E2EFS01.MAP'
keys Tab Tab space     # browseFsBtn, addonBox
keys Tab ctrl+a        # descfsEdit
typed 'End to end, Firestorm'
panel 368 268          # saveFsBtn
dismiss_message

# Apply, then keep what the game folder holds for the checks below.
focus "$main"
keys shift+F5
dismiss_message
cp -a "$game" "$work/applied"

# Remove puts the game folder back as it was.
focus "$main"
keys shift+F6
dismiss_message

# A new project over this one: Close saves the Firestorm campaign still named
# in its box (unchanged, so its file is too); the question before replacing
# the files answers No to Enter, and Escape closes New scenario.
focus "$main"
keys ctrl+n
dismiss_box_over_main        # "E2E FS saved!"
window 'New scenario' >/dev/null
click 'New scenario' 20 40   # battleCheck
click 'New scenario' 229 148 # acceptBtn
dialog=$(window 'Saving your project\.\.\.')
focus "$dialog"
save_as "$dialog" 'Saving your project\.\.\.' "$project/e2e.rv"
question=$(window 'Replace files')
focus "$question"
keys Return
gone 'Replace files'
new=$(window 'New scenario')
focus "$new"
keys Escape
gone 'New scenario'
# With no project open, Apply says so and copies nothing.
main=$(window 'Ravelin 2')
focus "$main"
keys shift+F5
dismiss_box_over_main

focus "$main"
keys alt+f Up Return   # File, Quit
click 'Ravelin 2 - quit' 61 52 # Yes
deadline=$((SECONDS + wait_limit))
while kill -0 "$program" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program is still running after Yes"
    sleep 0.1
done
wait "$program" || fail "the program ended with status $?"
program=

# The expected files: each template with the lines its save adds, a list entry
# after the last one of [Battles] and the campaign's section after a blank line.
expected=$work/expected
mkdir "$expected"
{
    cat "$RV2_E2E_SOURCE/resources/ini/battle.ini"
    printf '%s\r\n' '1=E2E TS' '' '[E2E TS]' 'CD=1' 'Scenario=E2EMAP01.MAP' \
        'FinalMovie=E2EEND' 'Description=End to end, Tiberian Sun'
} >"$expected/battle.ini"
{
    cat "$RV2_E2E_SOURCE/resources/ini/battlefs.ini"
    printf '%s\r\n' '1=E2E FS' '' '[E2E FS]' 'Description=End to end, Firestorm' \
        'Scenario=E2EFS01.MAP' 'CD=2' 'RequiredAddon=1'
} >"$expected/battlefs.ini"
printf '%s\r\n' battle.ini battlefs.ini null null >"$expected/e2e.rv"

same() {  # expected file, actual file
    cmp "$1" "$2" >&2 || {
        diff <(cat -A "$1") <(cat -A "$2") >&2 || true
        fail "$2 differs from $1"
    }
}
listing() { (cd "$1" && LC_ALL=C ls -A); }  # hidden files too: no leftovers

applied=$work/applied
# Apply keeps the game's own battle.ini and notes that battlefs.ini is new there.
applied_files=$'SUN.EXE\nbattle.ini\nbattle.ini.orig\nbattlefs.ini\nbattlefs.ini.added'
[[ $(listing "$applied") == "$applied_files" ]] ||
    fail "the game folder after Apply holds: $(listing "$applied" | tr '\n' ' ')"
same "$expected/battle.ini" "$applied/battle.ini"
same "$expected/battlefs.ini" "$applied/battlefs.ini"
same "$work/original-battle.ini" "$applied/battle.ini.orig"
same "$applied/battle.ini" "$project/battle.ini"
same "$applied/battlefs.ini" "$project/battlefs.ini"
[[ $(listing "$project") == $'battle.ini\nbattlefs.ini\ne2e.rv' ]] ||
    fail "the project folder holds: $(listing "$project" | tr '\n' ' ')"
same "$expected/e2e.rv" "$project/e2e.rv"
(($(stat -c %s "$project/e2e.rv") == 38)) || fail "the project file is not 38 bytes"

[[ $(listing "$game") == $'SUN.EXE\nbattle.ini' ]] ||
    fail "the game folder after Remove holds: $(listing "$game" | tr '\n' ' ')"
same "$work/original-battle.ini" "$game/battle.ini"
echo "PASS"
