#!/usr/bin/env bash
# Configures and builds the project in ./build (or $QUIVANE_BUILD_DIR) with CMake and Ninja.
# Extra arguments go to the CMake configure step, e.g. -DQUIVANE_ENABLE_TSAN=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUIVANE_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" "$@"
cmake --build "$BUILD_DIR" --parallel "${QUIVANE_JOBS:-$(nproc)}"
