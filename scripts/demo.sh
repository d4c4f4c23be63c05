#!/usr/bin/env bash
# Builds the board, the tool and the demo image, then runs the image from
# reset and shows the first lines of its message stream. The build is
# quiet, announced in one line; its output is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One line while the build runs, which takes minutes the first time on a
# small machine, and one more when it is done.
echo "demo: building the board, the tool and the image into build/ (the log is shown only if it fails) ..." >&2
if ! { scripts/deps.sh && cmake --preset default && cmake --build --preset default; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed (its output is above)" >&2
  exit 1
fi
echo "demo: built; running build/bin/thrice run --lines ${1:-30}" >&2
build/bin/thrice run --lines "${1:-30}"
