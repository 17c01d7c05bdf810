#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS seconds (60 by default), seeded from fuzz/seeds/ and the real
# campaign files in ../shared/fixtures/real/. A finding is kept as
# build-fuzz/findings/<target>-crash-… and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
targets=(ini_fuzz campaigns_fuzz check_fuzz fix_fuzz project_file_fuzz settings_file_fuzz)
fixtures=../shared/fixtures/real

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVELIN2_FUZZ=ON -DRAVELIN2_GUI=OFF -DRAVELIN2_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel --target "${targets[@]}"

failed=()
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    name=${target%_fuzz}
    corpus=$build/corpus/$name
    mkdir -p "$corpus"
    seeds=("fuzz/seeds/$name")
    if [[ $name == ini || $name == campaigns || $name == check || $name == fix ]] && [ -d "$fixtures" ]; then
        seeds+=("$fixtures")
    fi
    echo "== $target: $seconds s"
    if ! "$build/bin/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
        "$corpus" "${seeds[@]}" 2>"$build/$name.log"; then
        failed+=("$target")
        tail -n 40 "$build/$name.log"
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$name.log" | tail -n 2 || true
done

if ((${#failed[@]})); then
    echo "Findings in: ${failed[*]} (inputs in $build/findings/)"
    exit 1
fi
