#!/usr/bin/env bash
# Prints the lock-step speed of the example core: thrice-core-sim on the
# demo image for LINES lines (default 20000), RUNS times (default 5), in
# events (retirements and exceptions) checked per second, by wall time and
# by CPU time (user and system; steadier on a shared machine), each run and
# the best.
#   examples/cosim/speed.sh [SIM [IMAGE [LINES [RUNS]]]]
set -euo pipefail
sim=${1:-build/bin/thrice-core-sim}
image=${2:-build/bin/thrice.elf}
lines=${3:-20000}
runs=${4:-5}
best_wall=0
best_cpu=0
TIMEFORMAT='%R %U %S'
for ((i = 1; i <= runs; i++)); do
  # The three times, then the summary line.
  out=$({ time "$sim" "$image" "$lines" >/tmp/speed.$$ 2>&1; } 2>&1; cat /tmp/speed.$$)
  rm -f /tmp/speed.$$
  read -r wall user sys <<<"$(head -1 <<<"$out")"
  summary=$(tail -1 <<<"$out")
  events=$(sed -n 's/^[0-9]* lines, \([0-9]*\) events lock-stepped, no difference$/\1/p' <<<"$summary")
  [ -n "$events" ] || { echo "speed.sh: $sim: $summary" >&2; exit 1; }
  read -r rate_wall rate_cpu <<<"$(awk -v e="$events" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%.0f %.0f", e / w, e / (u + s) }')"
  awk -v i="$i" -v e="$events" -v w="$wall" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    -v rw="$rate_wall" -v rc="$rate_cpu" \
    'BEGIN { printf "run %d: %d events, %.2f s wall, %.2f s CPU: %.2f M events/s wall, %.2f M events/s CPU\n", i, e, w, c, rw / 1e6, rc / 1e6 }'
  [ "$rate_wall" -gt "$best_wall" ] && best_wall=$rate_wall
  [ "$rate_cpu" -gt "$best_cpu" ] && best_cpu=$rate_cpu
done
awk -v w="$best_wall" -v c="$best_cpu" 'BEGIN { printf "best: %.2f M events/s wall, %.2f M events/s CPU\n", w / 1e6, c / 1e6 }'
