#!/usr/bin/env bash
# Builds everything into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer (any finding stops the program) and runs every
# test under them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lean for CI: no benchmarks, -O1 and line tables only (enough for the reports).
sanitizers=-fsanitize=address,undefined
CMAKE_BUILD_TYPE=Sanitize scripts/build.sh build-asan -DRAVELIN2_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=-O1 -g1 $sanitizers -fno-omit-frame-pointer -fno-sanitize-recover=all" \
    "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
