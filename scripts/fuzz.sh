#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan, UBSan) in
# build-fuzz/ and runs each one from its seed corpus in fuzz/corpus/.
#
#   scripts/fuzz.sh             20000 inputs per target (what CI runs)
#   scripts/fuzz.sh --runs N    N inputs per target
#   scripts/fuzz.sh SECONDS     each target for that many seconds
#
# New inputs that reach new code go to build-fuzz/corpus/<target>/, never
# into the committed seeds; a crash leaves its input in build-fuzz/crashes/
# and stops the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh [SECONDS | --runs N]" >&2
  exit 2
}

limit=(-runs=20000)
case "${1:-}" in
  "") ;;
  --runs)
    [[ "${2:-}" =~ ^[0-9]+$ ]] || usage
    limit=(-runs="$2")
    ;;
  -h | --help) usage ;;
  *)
    [[ "$1" =~ ^[0-9]+$ ]] || usage
    limit=(-max_total_time="$1")
    ;;
esac

scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for target in elf gdbstub verify; do
  work=build-fuzz/corpus/$target
  crashes=build-fuzz/crashes/$target
  log=build-fuzz/fuzz_$target.log
  mkdir -p "$work" "$crashes"
  status=0
  build-fuzz/bin/fuzz_$target "${limit[@]}" -max_len=8192 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work" fuzz/corpus/$target >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  found=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  echo "fuzz_$target: ${runs:-?} inputs, ${found:-?} new, status $status"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target: failed; the whole log is $log, the input in $crashes/" >&2
    exit 1
  fi
done
