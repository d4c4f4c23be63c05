#!/usr/bin/env bash
# Prints the lock-step speed of example-core simulations side by side: each
# run starts every SIM at once on the demo image for LINES lines, so that
# all meet the same load on a shared machine, and reports events
# (retirements and exceptions) checked per second of CPU time (user and
# system); at the end, the mean and the best of each.
#   examples/cosim/speed.sh [--lines N] [--runs N] [--image FILE] [SIM...]
# Default: 20000 lines, 5 runs, build/bin/thrice.elf, build/bin/thrice-core-sim.
set -euo pipefail
lines=20000
runs=5
image=build/bin/thrice.elf
sims=()
while [ $# -gt 0 ]; do
  case "$1" in
    --lines) lines=$2; shift ;;
    --runs) runs=$2; shift ;;
    --image) image=$2; shift ;;
    -*) echo "speed.sh: unknown option '$1' (--lines N, --runs N, --image FILE)" >&2; exit 2 ;;
    *) sims+=("$1") ;;
  esac
  shift
done
[ ${#sims[@]} -gt 0 ] || sims=(build/bin/thrice-core-sim)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
TIMEFORMAT='%U %S'
for ((run = 1; run <= runs; run++)); do
  for i in "${!sims[@]}"; do
    # The CPU times, then the summary line (stderr; stdout for older builds).
    { { time "${sims[$i]}" "$image" "$lines" >"$scratch/out.$i" 2>&1; } 2>"$scratch/time.$i"; } &
  done
  wait
  for i in "${!sims[@]}"; do
    events=$(sed -n 's/^[0-9]* lines, \([0-9]*\) events lock-stepped, no difference$/\1/p' "$scratch/out.$i")
    [ -n "$events" ] || { echo "speed.sh: ${sims[$i]}: $(cat "$scratch/out.$i")" >&2; exit 1; }
    read -r user sys <"$scratch/time.$i"
    rate=$(awk -v e="$events" -v u="$user" -v s="$sys" 'BEGIN { printf "%.4f", e / (u + s) / 1e6 }')
    echo "$rate" >>"$scratch/rates.$i"
    printf 'run %d  %-40s %d events  %.2f M events/s\n' "$run" "${sims[$i]}" "$events" "$rate"
  done
done
for i in "${!sims[@]}"; do
  awk -v sim="${sims[$i]}" '{ sum += $1; if ($1 > best) best = $1 } END {
    printf "%-48s mean %.2f M events/s, best %.2f M events/s\n", sim, sum / NR, best }' "$scratch/rates.$i"
done
