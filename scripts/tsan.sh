#!/usr/bin/env bash
# Builds the project with ThreadSanitizer in ./build-tsan and runs the tests labelled "tsan"
# (the threaded tile loops and caches). Not part of CI: run it before changing threaded code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
QUIVANE_BUILD_DIR=build-tsan bash scripts/build.sh -DQUIVANE_ENABLE_TSAN=ON -DQUIVANE_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
  ctest --test-dir build-tsan --output-on-failure -L tsan "$@"
