#!/usr/bin/env bash
# Formats the C++ sources in place with the committed .clang-format (pass --check to only report).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files '*.h' '*.cpp' | xargs -r clang-format "${mode[@]}"
