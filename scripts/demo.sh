#!/usr/bin/env bash
# Builds the board, the tool and the demo image, then runs the image from
# reset and shows the first lines of its message stream.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
build/bin/thrice run --lines "${1:-30}"
