#!/bin/sh
# Builds the kit in BUILD (default build, configured as a Release build if
# it is not yet) and installs it under PREFIX (default /opt/thrice). Run
# from the root of the source tree.
set -e
PREFIX=${PREFIX:-/opt/thrice}
BUILD=${BUILD:-build}
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD"
cmake --install "$BUILD" --prefix "$PREFIX"
