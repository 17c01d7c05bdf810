#!/usr/bin/env bash
# Completes ravelin2-cli command lines as bash would and compares the offers.
# Arguments: the completion file, ravelin2-cli, a folder to work in.
set -euo pipefail
source "$1"
cli=$2
work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work"
printf '[Battles]\r\n1=GDI1\r\n2=NOD 2\r\n\r\n[GDI1]\r\nCD=1\r\nScenario=GDI1A.MAP\r\n' >battle.ini

failed=0
expect() {
    local wanted=$1
    shift
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _ravelin2_cli
    local offered
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " " -)
    if [ "$offered" != "$wanted" ]; then
        echo "ravelin2-cli $*: offered \"$offered\", wanted \"$wanted\""
        failed=1
    fi
}

expect "--help --version campaigns ini" ""
expect "--help check fix list remove save show" campaigns ""
expect "sections set" ini s
expect "--addon --cd --description --dry-run --help --json --kind --map --movie --raw --set" campaigns save battle.ini GDI1 --
expect "--drop-dangling --dry-run --help --json --kind --list-unlisted --normalise-values --raw" campaigns fix battle.ini --
expect "battle.ini" campaigns fix battle.ini b
expect "--dry-run" ini set battle.ini GDI1 CD 1 --d
expect "any firestorm gdi nod" campaigns save battle.ini GDI1 --cd ""
expect "off on" campaigns save battle.ini GDI1 --addon ""
expect "fs ts" campaigns check --kind ""
expect "" campaigns save battle.ini GDI1 --map ""
expect "" campaigns save battle.ini GDI1 --set ""
expect "battle.ini" campaigns show b
expect "GDI1 NOD\\ 2" campaigns show battle.ini ""
expect "NOD\\ 2" campaigns remove --kind ts battle.ini N
expect "battle.ini" campaigns check battle.ini b
expect "battle.ini" campaigns check missing.ini b
expect "Battles GDI1" ini get battle.ini ""
expect "CD Scenario" ini get battle.ini GDI1 ""
expect "" campaigns show missing.ini ""
expect "" nothing ""
exit $failed
