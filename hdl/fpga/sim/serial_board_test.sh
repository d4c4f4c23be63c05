#!/usr/bin/env bash
# Each image through the simulated FPGA board exactly as through a real
# one: the board model (thrice-fpga-sim) on a pseudo-terminal, `thrice
# load` sending the image over it, the stream read from the same terminal
# set raw, and the tool checking it: `thrice verify` for the demo image,
# the pass line for each test image. Before the first image, two loads the
# board must refuse, without running anything: one cut short (the line
# goes quiet mid-record) and one with a wrong sum; after it, a load into
# the running board.
#   serial_board_test.sh SIM TOOL BINDIR all|hx8k
# all: the demo image and every shipped test image (the UP5K map). hx8k:
# those that fit the HX8K build's smaller map (RAM at 0x0000-0x1FFF and
# 0xF000-0xFFEF): alu.elf, exceptions.elf and memory.elf reach past 0x2000.
set -euo pipefail
sim=$1 tool=$2 bin=$3 set=$4
demo_lines=2000
scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# name, --tick, the line it prints when it passes ("" for the demo).
cases=(
  "thrice.elf|0|"
  "tests/branch.elf|0|branch: pass, 93 checks"
  "tests/cop0.elf|0|cop0: pass, 47 checks"
  "tests/interrupts.elf|100|interrupts: pass, 15 checks"
)
if [ "$set" = all ]; then
  cases+=(
    "tests/alu.elf|0|alu: pass, 1428 checks"
    "tests/exceptions.elf|0|exceptions: pass, 360 checks"
    "tests/memory.elf|0|memory: pass, 157 checks"
  )
fi

# What `thrice load` refuses: each case's arguments, its exit status and
# the start of its one line on stderr.
: >"$scratch/plain"
refusals=(
  "--serial $scratch/missing/port|1|thrice: $scratch/missing/port: cannot open: "
  "--serial $scratch/plain --baud 12345|2|thrice: --baud: 12345 is not a serial speed ("
  "$tool --serial $scratch/plain|2|thrice: $tool: not an ELF32 file"
  "--serial $scratch/plain --tick 4294967296|2|thrice: --tick: 4294967296 does not fit the loader's 32 bits"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r arguments expected_status expected_error <<<"$entry"
  # shellcheck disable=SC2086 # the arguments are words
  status=0
  "$tool" load $arguments >"$scratch/load.out" 2>"$scratch/load.err" || status=$?
  if [ "$status" != "$expected_status" ] || [ "$(wc -l <"$scratch/load.err")" != 1 ] ||
     [[ "$(cat "$scratch/load.err")" != "$expected_error"* ]] || [ -s "$scratch/load.out" ]; then
    echo "thrice load $arguments: FAIL: exit $status, stderr '$(cat "$scratch/load.err")'"
    exit 1
  fi
done

# Waits (a generous minute) until the board model has said N times that
# it refused a load.
wait_for_refusals() {
  for ((i = 0; i < 600; i++)); do
    [ "$(grep -c 'load refused' "$err")" -ge "$1" ] && return 0
    sleep 0.1
  done
  echo "$image: the board did not refuse a spoilt load: $(cat "$err")"
  exit 1
}

failures=0
run=0
for entry in "${cases[@]}"; do
  IFS='|' read -r image tick pass <<<"$entry"
  # Files of this run's own: the shell opens a background job's redirections
  # only when the job starts.
  run=$((run + 1))
  serial=$scratch/serial.$run out=$scratch/sim.$run.out err=$scratch/sim.$run.err
  "$sim" --link "$serial" --console "$scratch/console.$run" >"$out" 2>"$err" &
  sim_pid=$!
  # Ready when it has named its terminal (a generous minute).
  for ((i = 0; i < 600; i++)); do
    grep -q '^serial: ' "$out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^serial: ' "$out" 2>/dev/null || { echo "$image: the board model did not start: $(cat "$err")"; exit 1; }

  if [ "$run" = 1 ]; then
    # The stream `thrice load` writes into a plain file, then spoilt.
    : >"$scratch/stream"
    "$tool" load "$bin/$image" --serial "$scratch/stream" >/dev/null
    size=$(stat -c %s "$scratch/stream")
    head -c 9 "$scratch/stream" >"$serial"
    wait_for_refusals 1
    { head -c $((size - 1)) "$scratch/stream"; printf '\x5a'; } >"$serial"
    wait_for_refusals 2
  fi

  lines=1
  [ -z "$pass" ] && lines=$demo_lines
  load=("$tool" load "$bin/$image" --serial "$serial" --baud 115200)
  [ "$tick" != 0 ] && load+=(--tick "$tick")
  "${load[@]}"
  stty -F "$serial" raw -echo
  timeout 300 head -n "$lines" "$serial" >"$scratch/capture" || true
  if [ "$run" = 1 ]; then
    # A load into the running board stops the image at its first byte; the
    # new image's line follows what the old one had sent (on the line it
    # had begun).
    "$tool" load "$bin/tests/cop0.elf" --serial "$serial" >/dev/null
    if ! timeout 300 grep -q -a -m 1 'cop0: pass, 47 checks' "$serial"; then
      echo "$image: FAIL: cop0.elf loaded into the running board did not pass"
      failures=$((failures + 1))
    fi
  fi
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  echo "$image: $(tail -1 "$err")"

  if [ -z "$pass" ]; then
    if ! "$tool" verify "$scratch/capture" --format raw --lines "$demo_lines"; then
      echo "$image: FAIL: the stream did not verify"
      failures=$((failures + 1))
    fi
  elif [ "$(head -n 1 "$scratch/capture")" != "$pass"$'\r' ]; then
    echo "$image: FAIL: expected '$pass', got '$(head -c 200 "$scratch/capture" | tr -d '\r')'"
    failures=$((failures + 1))
  else
    echo "$image: $pass"
  fi
done
[ "$failures" -eq 0 ]
