#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, the same in a
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer. With
# --engine interp|jit, every machine in the tests and in the tool runs on
# that engine (default: the fastest one built). Without either option it
# also builds the stepper page and runs its tests in headless Chromium
# (scripts/web.sh --test); the page's board is always the interpreter.
# The formal checks of the example core, which read only its HDL, run only
# then too.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) preset=sanitize ;;
    --engine)
      [ $# -ge 2 ] || { echo "test.sh: --engine needs interp or jit" >&2; exit 2; }
      case "$2" in
        interp | jit) export THRICE_ENGINE="$2" ;;
        *) echo "test.sh: --engine: '$2' is not an engine (interp or jit)" >&2; exit 2 ;;
      esac
      shift
      ;;
    *) echo "test.sh: unknown option '$1' (--sanitize, --engine interp|jit)" >&2; exit 2 ;;
  esac
  shift
done
scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
if [ "$preset" = default ] && [ -z "${THRICE_ENGINE:-}" ]; then
  ctest --preset "$preset"
  scripts/web.sh --test
else
  ctest --preset "$preset" -LE formal
fi
