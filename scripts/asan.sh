#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan, runs
# the whole test suite there, then runs each fuzz driver of the readers (tests labelled "fuzz") for
# a while on its generated seeds. Not part of CI: run it before changing readers, writers or
# anything that indexes memory. Extra arguments go to the ctest run of the suite (for example
# -L engine/clouds); QUIVANE_FUZZ_SECONDS sets the time of each fuzz driver (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
QUIVANE_BUILD_DIR=build-asan CMAKE_BUILD_TYPE=RelWithDebInfo bash scripts/build.sh -DQUIVANE_ENABLE_ASAN=ON \
  -DQUIVANE_BUILD_BENCH=OFF
# Leaks are not checked: the GUI and driver libraries keep their own allocations to the end.
# Allocations too large to serve fail as they would without ASan (tests check that they are refused).
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
xvfb-run -a ctest --test-dir build-asan -j"${QUIVANE_TEST_JOBS:-4}" -LE tsan --timeout 1800 \
  --output-on-failure "$@"
QUIVANE_FUZZ_SECONDS="${QUIVANE_FUZZ_SECONDS:-60}" \
  ctest --test-dir build-asan -j"${QUIVANE_TEST_JOBS:-4}" -L fuzz --timeout 1800 --output-on-failure
