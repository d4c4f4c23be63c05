#!/bin/bash
# thrice-formal refuses bad arguments with one line naming the fault and
# exit status 2, before it runs yosys.
set -u
formal="$1/thrice-formal"
core="$1/../core"
failures=0
expect() {  # expected-message-part, then the arguments
  local want="$1"; shift
  local err status
  err=$("$formal" "$@" 2>&1 >/dev/null)
  status=$?
  if ((status != 2)) || [[ "$err" != *"$want"* ]] || [[ "$(head -1 <<<"$err")" != "thrice-formal: "* ]]; then
    echo "FAIL: thrice-formal $*: status $status, stderr: $err (wanted '$want')"
    failures=$((failures + 1))
  fi
}
expect "--top is required" "$core/mips1_core.sv"
expect "no SOURCE given" --top mips1_formal_wrapper
expect "/nonexistent.sv: no such file" --top mips1_formal_wrapper /nonexistent.sv
expect "unknown option '--bogus'" --bogus
expect "no check named 'adduu'" --top mips1_formal_wrapper --check adduu "$core/mips1_core.sv"
expect "--depth: 'x' is not a positive number" --depth x
expect "--select: 'plant=3' is not NAME:WIDTH=VALUE" --select plant=3
expect "/nonexistent-unit.sv: no such file" --top mips1_formal_wrapper --unit-abstract /nonexistent-unit.sv "$core/mips1_core.sv"
expect "--pair needs --select" --top mips1_formal_wrapper --pair 3:sltu "$core/mips1_core.sv"
# A source yosys cannot read: one line from yosys's error.
bad=$(mktemp -d)
echo "module broken(input a; endmodule" >"$bad/broken.sv"
expect "yosys could not build the model" --top broken --check addu --out "$bad/out" "$bad/broken.sv"
rm -rf "$bad"
"$formal" --help | grep -q "^usage: thrice-formal --top MODULE" || { echo "FAIL: --help"; failures=$((failures + 1)); }
((failures == 0)) && echo "all refused as expected"
exit $((failures != 0))
