#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test under a virtual display.
# Extra arguments go to ctest, e.g. -L platform/mfc or -R Census.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
bash scripts/build.sh
BUILD_DIR="${QUIVANE_BUILD_DIR:-build}"
# Tests that need a ThreadSanitizer build carry the label "tsan"; scripts/tsan.sh runs them.
xvfb-run -a ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900 \
  -j "${QUIVANE_JOBS:-$(nproc)}" -LE tsan "$@"
