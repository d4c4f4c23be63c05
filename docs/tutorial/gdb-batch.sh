#!/bin/bash
# One gdb session on the board, in one command, for the tutorial:
#
#   docs/tutorial/gdb-batch.sh RUN-OPTION... -- FILE GDB-COMMAND...
#
# starts `thrice run --gdb 127.0.0.1:0 RUN-OPTION...` (port 0: a free port,
# which the tool prints), waits until it listens, and runs gdb-multiarch in
# batch mode on FILE (the debug file, or any image), connected to it, with
# each GDB-COMMAND as one line typed at the (gdb) prompt. It prints what gdb
# printed, then, once the board has ended (gdb quitting ends the run), what
# the board printed: the message stream, the console's bytes and why it
# stopped. It is the two-terminal session of the tutorial, without the
# second terminal. Exit status: gdb's, or 2 when the board never listened.
set -u

usage() {
  echo "usage: docs/tutorial/gdb-batch.sh RUN-OPTION... -- FILE GDB-COMMAND..." >&2
  exit 2
}

run_options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  run_options+=("$1")
  shift
done
[ $# -ge 2 ] || usage
shift
file=$1
shift

gdb=$(command -v gdb-multiarch) || { echo "gdb-batch.sh: gdb-multiarch not found" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/thrice-gdb-batch.XXXXXX")
board=
cleanup() {
  [ -n "$board" ] && kill "$board" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The board's stdout and stderr share one file, in the order it wrote them.
thrice run --gdb 127.0.0.1:0 "${run_options[@]}" >"$work/board" 2>&1 </dev/null &
board=$!

# Wait (up to a minute) for "thrice: gdb: listening on 127.0.0.1:PORT".
port=
for _ in $(seq 600); do
  port=$(sed -n 's/^thrice: gdb: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/board")
  [ -n "$port" ] && break
  kill -0 "$board" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$work/board"
  echo "gdb-batch.sh: the board did not start listening for gdb" >&2
  exit 2
fi

commands=(-ex "target remote 127.0.0.1:$port")
for command in "$@"; do
  commands+=(-ex "$command")
done
"$gdb" -nx -batch -ex "set pagination off" -ex "set confirm off" "$file" "${commands[@]}" </dev/null 2>&1
status=$?

wait "$board"
board=
grep -v '^thrice: gdb: listening on ' "$work/board"
exit $status
