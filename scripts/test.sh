#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, the same in a
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
preset=default
if [ "${1:-}" = "--sanitize" ]; then
  preset=sanitize
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
