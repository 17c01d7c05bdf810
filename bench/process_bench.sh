#!/usr/bin/env bash
# Whole-process benchmarks: each ravelin2-cli command against its floor, run
# side by side and interleaved in one run, as a user meets them.
#   bench/process_bench.sh [BIN_DIR] [CAMPAIGNS...]
# BIN_DIR defaults to build/bin; CAMPAIGNS to 1000 10000 100000 1000000.
# RUNS (default 11) runs of every command; the table gives medians. ONLY
# (a regular expression on the names below) runs some of the commands.
# Floors: "cat" is `cat FILE` to /dev/null; "copy" is a durable copy of the
# file onto itself (read, write a temporary file, fsync, rename, fsync folder).
set -euo pipefail

bin=$(realpath "${1:-build/bin}")
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 100000 1000000)
runs=${RUNS:-11}
tool=$bin/process_tool
cli=$bin/ravelin2-cli

# name | floor | writes the file (or needs it fresh) | command (FILE: the file, LAST: its
# last campaign, MENDFILE: the same list numbered from 0, which fix renumbers whole)
cases=(
    "list|cat|no|$cli campaigns list FILE"
    "show last|cat|no|$cli campaigns show FILE LAST"
    "ini get last|cat|no|$cli ini get FILE LAST Scenario"
    "ini keys Battles|cat|no|$cli ini keys FILE Battles"
    "check|cat|no|$cli campaigns check FILE"
    "save new|copy|yes|$cli campaigns save FILE NEWCAMPAIGN --map NEW.MAP"
    "remove first|copy|yes|$cli campaigns remove FILE CAMPAIGN1"
    "ini set|copy|yes|$cli ini set FILE LAST Scenario OTHER.MAP"
    "fix 0-based|copy|yes|$cli campaigns fix MENDFILE --kind ts"
    "fix clean|cat|no|$cli campaigns fix FILE"
    "save new --dry-run|cat|yes|$cli campaigns save FILE NEWCAMPAIGN --map NEW.MAP --dry-run"
    "remove last --dry-run|cat|yes|$cli campaigns remove FILE LAST --dry-run"
    "ini set --dry-run|cat|yes|$cli ini set FILE LAST Scenario OTHER.MAP --dry-run"
    "fix 0-based --dry-run|cat|yes|$cli campaigns fix MENDFILE --kind ts --dry-run"
    "fix 0-based --dry-run --json|cat|yes|$cli campaigns fix MENDFILE --kind ts --dry-run --json"
    "remove first --dry-run|cat|no|$cli campaigns remove FILE CAMPAIGN1 --dry-run"
)
# ONLY, a regular expression, keeps the cases whose name it matches.
if [[ -n ${ONLY:-} ]]; then
    kept=()
    for c in "${cases[@]}"; do
        [[ ${c%%|*} =~ $ONLY ]] && kept+=("$c")
    done
    cases=("${kept[@]}")
fi
floors=(
    "cat|/bin/cat FILE"
    "copy|$tool durable-copy FILE FILE"
)

work=$(mktemp -d "${TMPDIR:-/var/tmp}/rv2-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs one command line (placeholders filled in) and appends its time and
# peak memory to the named record.
run() {
    local record=$1 line=$2 file=$3 last=$4 mend=$5
    local -a words
    read -r -a words <<<"$line"
    local i
    for i in "${!words[@]}"; do
        [[ ${words[$i]} == FILE ]] && words[$i]=$file
        [[ ${words[$i]} == LAST ]] && words[$i]=$last
        [[ ${words[$i]} == MENDFILE ]] && words[$i]=$mend
    done
    local ns kib status
    read -r ns kib status < <("$tool" measure "${words[@]}")
    if [[ $status != 0 ]]; then
        echo "process_bench: '${words[*]}' exited $status" >&2
        exit 1
    fi
    echo "$ns" >>"$work/$record.time"
    echo "$kib" >>"$work/$record.memory"
}

echo "| command | campaigns | file MiB | median ms | floor | floor ms | ratio | peak MiB | peak / file |"
echo "| --- | ---: | ---: | ---: | --- | ---: | ---: | ---: | ---: |"
for size in "${sizes[@]}"; do
    pristine=$work/pristine.ini
    file=$work/battle.ini
    "$tool" generate "$size" "$pristine"
    cp "$pristine" "$file"
    mendable=$work/mendable.ini
    mend=$work/mend.ini
    awk 'BEGIN { FS = OFS = "=" } /^\[/ { list = /^\[Battles\]/ } list && $1 ~ /^[0-9]+$/ { $1 = $1 - 1 } 1' \
        "$pristine" >"$mendable"
    cp "$mendable" "$mend"
    last=CAMPAIGN$size
    rm -f "$work"/*.time "$work"/*.memory
    for ((r = 0; r < runs; r++)); do
        for f in "${floors[@]}"; do
            cp "$pristine" "$file"
            run "floor-${f%%|*}" "${f#*|}" "$file" "$last" "$mend"
        done
        for c in "${!cases[@]}"; do
            IFS='|' read -r _ _ writes line <<<"${cases[$c]}"
            # Only the file that the command uses is copied afresh: the floor
            # before it also runs just after one copy of that size.
            if [[ $writes == yes ]]; then
                if [[ $line == *MENDFILE* ]]; then cp "$mendable" "$mend"; else cp "$pristine" "$file"; fi
            fi
            run "case-$c" "$line" "$file" "$last" "$mend"
        done
    done
    bytes=$(stat -c %s "$pristine")
    for c in "${!cases[@]}"; do
        IFS='|' read -r name floor _ _ <<<"${cases[$c]}"
        awk -v name="$name" -v size="$size" -v bytes="$bytes" -v floor="$floor" \
            -v t="$(median <"$work/case-$c.time")" -v ft="$(median <"$work/floor-$floor.time")" \
            -v m="$(median <"$work/case-$c.memory")" 'BEGIN {
                mib = bytes / 1048576
                printf "| %s | %d | %.1f | %.1f | %s | %.1f | %.2f | %.1f | %.2f |\n",
                    name, size, mib, t / 1e6, floor, ft / 1e6, t / ft, m / 1024, (m / 1024) / mib
            }'
    done
done
