#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds
# into build/ (or the folder given as $1, with any further arguments passed to
# CMake).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libxcb1-dev
    xdg-utils fonts-dejavu-extra
    desktop-file-utils appstream dpkg-dev man-db file lintian
    libxml2-utils shared-mime-info libglib2.0-bin
    xvfb xauth openbox xdotool x11-utils
    clang libclang-rt-14-dev
)

scripts/install-packages.sh "${packages[@]}"

build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "${@:2}"
# Ninja runs a job per core; CMAKE_BUILD_PARALLEL_LEVEL, when set, limits it.
cmake --build "$build"
