#!/usr/bin/env bash
# Builds the board, the tool and the demo image, then runs the image from
# reset and shows the first lines of its message stream. The build is
# quiet; its output is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { scripts/deps.sh && cmake --preset default && cmake --build --preset default; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed (its output is above)" >&2
  exit 1
fi
build/bin/thrice run --lines "${1:-30}"
