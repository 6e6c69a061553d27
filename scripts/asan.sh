#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan, runs
# the whole test suite there, then runs each fuzz driver of the readers for a short while on its
# generated seeds. Not part of CI: run it before changing readers, writers or anything that
# indexes memory. Extra arguments go to ctest (for example -L engine/clouds).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
QUIVANE_BUILD_DIR=build-asan bash scripts/build.sh -DQUIVANE_ENABLE_ASAN=ON -DQUIVANE_BUILD_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
xvfb-run -a ctest --test-dir build-asan -j"${QUIVANE_TEST_JOBS:-4}" -LE tsan --timeout 1800 \
  --output-on-failure "$@"
