#!/bin/bash
# Every fault mips1_core_pkg can plant is caught by the check this table
# names, which prints a counterexample; the first fault's line also names
# the instruction, its operands and the field that differs, with a
# waveform. Two more faults, made in copies of the core, are caught too: a
# broken divider step (by the unit check) and a core that takes its
# unit's result before the last step (by div). Prints each fault's check
# and time to the counterexample.
set -u
formal_dir="$1"
out="$2"
core="$formal_dir/../core"
# fault name, its plant number, the check that catches it
table="delay-slot-skipped 1 pc
sltu-signed 6 sltu
lb-zero-extends 2 lb
link-off-by-four 3 jal
epc-ignores-delay-slot 4 exception-entry
sra-as-srl 5 sra
mult-unsigned 7 mult
srlv-unmasked 8 srlv
div-remainder-sign 9 div
jalr-links-ra 10 jalr
bltzal-links-when-taken 11 bltzal
badvaddr-unset 12 exception-entry
rfe-pops-twice 13 rfe
mtc0-status-low-half 14 mtc0
sub-no-overflow 15 sub
port-byte-twice 16 store-bus
trap-writes-dest 17 victim-writes
blez-ignores-zero 18 blez"
units=(--unit-abstract "$formal_dir/mips1_unit_abstract.sv")
pairs=()
while read -r name value check; do pairs+=(--pair "$value:$check"); done <<<"$table"
rm -rf "$out"
# The waveform is replayed for the first fault only (the replay takes
# seconds where the search takes a fraction of one).
first=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --select plant:5=1 \
  --pair 6:sltu --timeout 120 --out "$out/waveform" \
  "$core/mips1_core_pkg.sv" "$core/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
echo "$first"
failures=0
word='0x[0-9a-f]{8}'
sltu_line="^plant=6 sltu: counterexample at step [0-9]+ \\([0-9.]+ s\\): sltu at pc $word insn $word \\(retires\\), rs $word rt $word; rd core [^;]* reference [^;]*; waveform [^ ]*\\.vcd$"
[[ "$(grep "^plant=6 sltu: " <<<"$first")" =~ $sltu_line ]] ||
  { echo "FAIL: the sltu counterexample line"; failures=$((failures + 1)); }
vcd=$(sed -n 's/.*waveform \(.*\.vcd\)$/\1/p' <<<"$first")
[[ -s "$vcd" ]] && grep -q "retire_rd_value" "$vcd" || { echo "FAIL: no waveform at '$vcd'"; failures=$((failures + 1)); }

output=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --select plant:5=1 --no-waveform \
  "${units[@]}" "${pairs[@]}" --timeout 120 --jobs 2 --out "$out/table" \
  "$core/mips1_core_pkg.sv" "$core/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
status=$?
echo "$output"
((status == 1)) || { echo "FAIL: exit status $status, not 1"; failures=$((failures + 1)); }
while read -r name value check; do
  line=$(grep "^plant=$value $check: " <<<"$output")
  if [[ "$line" =~ counterexample\ at\ step\ ([0-9]+)\ \(([0-9.]+)\ s\) ]]; then
    printf '%-24s caught by %-16s at step %s in %s s\n' "$name" "$check" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  else
    echo "FAIL: $name ($value) not caught by $check: '$line'"
    failures=$((failures + 1))
  fi
done <<<"$table"

# The divider's iteration broken (a step that keeps the quotient bit the
# wrong way round, in a copy of the core): the unit check finds the
# broken step by search, before its proof is tried.
mutant="$out/mutant"
mkdir -p "$mutant"
sed 's/quotient <= {quotient\[30:0\], !trial\[32\]};/quotient <= {quotient[30:0], trial[32]};/' \
  "$core/mips1_core.sv" >"$mutant/mips1_core.sv"
if cmp -s "$core/mips1_core.sv" "$mutant/mips1_core.sv"; then
  echo "FAIL: the divider's step was not found to break"
  failures=$((failures + 1))
else
  unit=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --unit-check "$formal_dir/mips1_unit_check.sv" \
    --check unit --no-waveform --timeout 120 --out "$mutant/out" \
    "$core/mips1_core_pkg.sv" "$mutant/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
  echo "$unit"
  if [[ "$unit" =~ unit:\ counterexample\ at\ step\ ([0-9]+)\ \(([0-9.]+)\ s\) ]]; then
    printf '%-24s caught by %-16s at step %s in %s s\n' "divider-step-mutated" unit "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  else
    echo "FAIL: the broken divider step not caught by unit"
    failures=$((failures + 1))
  fi
fi

# The core's control broken (it takes the unit's result after any step,
# not after the last): the divide checks, whose unit may take any number
# of steps, see a result the unit has not made yet.
early="$out/early"
mkdir -p "$early"
sed 's/end else if (unit_busy \&\& unit_last) begin/end else if (unit_busy) begin/' \
  "$core/mips1_core.sv" >"$early/mips1_core.sv"
if cmp -s "$core/mips1_core.sv" "$early/mips1_core.sv"; then
  echo "FAIL: the core's wait for the unit was not found to break"
  failures=$((failures + 1))
else
  divide=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --select plant:5=0 "${units[@]}" \
    --check div --no-waveform --timeout 120 --out "$early/out" \
    "$core/mips1_core_pkg.sv" "$early/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
  echo "$divide"
  if [[ "$divide" =~ div:\ counterexample\ at\ step\ ([0-9]+)\ \(([0-9.]+)\ s\) ]]; then
    printf '%-24s caught by %-16s at step %s in %s s\n' "unit-result-taken-early" div "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  else
    echo "FAIL: the core taking the unit's result early not caught by div"
    failures=$((failures + 1))
  fi
fi
exit $((failures != 0))
