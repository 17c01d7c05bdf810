#!/usr/bin/env bash
# Cross-builds the core, the Windows form of the platform (file services and
# the registry settings store) and ravelin2-cli for 64-bit Windows with
# mingw-w64 into build-win/ (or the folder given as $1), makes the ZIP of
# ravelin2-cli.exe with its manual, then runs the core's, the platform's and
# the command-line tool's tests under wine64 when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build g++-mingw-w64-x86-64 googletest groff-base

build=$(realpath -m "${1:-build-win}")
toolchain=$PWD/cmake/mingw-w64.cmake

# GoogleTest from Debian's source package, built once for the cross target.
googletest=$build/googletest
if [ ! -f "$googletest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$googletest"
    cmake --build "$build/googletest-build"
    cmake --install "$build/googletest-build"
fi

wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
fi

# Tests are listed when they run, so that building needs no Windows.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    -DRAVELIN2_GUI=OFF -DRAVELIN2_BENCHMARKS=OFF \
    -DGTest_DIR="$googletest/lib/cmake/GTest" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    ${wine:+-DCMAKE_CROSSCOMPILING_EMULATOR="$wine"}
cmake --build "$build" --target ravelin2-cli core_tests platform_tests cli_tests \
    manual_text
# build-win/ravelin2-cli-VERSION-windows-x64.zip
(cd "$build" && cpack -G ZIP)

if [ -z "$wine" ]; then
    echo "SKIPPED: the Windows tests need wine64 (Debian package wine64); built only"
    exit 0
fi
# A wine prefix of the build's own: the registry test writes the settings key there.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" "$build/bin/core_tests.exe"
"$wine" "$build/bin/platform_tests.exe"
"$wine" "$build/bin/cli_tests.exe"
"$wine" "$build/bin/ravelin2-cli.exe" campaigns list ../shared/fixtures/real/vinifera-ts-inis-BATTLE.INI
