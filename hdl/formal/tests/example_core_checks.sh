#!/bin/bash
# The example core passes every check of thrice-formal: each instruction,
# exception and property to its stated depth, the multiply and divide with
# the core's serial unit replaced by what it computes, and the unit itself
# and the lemma its check relies on proven; no counterexample and no check
# left unanswered. Prints the driver's lines and its summary with the time.
set -u
formal_dir="$1"
out="$2"
core="$formal_dir/../core"
units=(--unit-abstract "$formal_dir/mips1_unit_abstract.sv" --unit-check "$formal_dir/mips1_unit_check.sv"
       --lemma "$formal_dir/shift_add_step.smt2")
rm -rf "$out"
output=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --select plant:5=0 "${units[@]}" \
  --timeout "${THRICE_FORMAL_TIMEOUT:-30}" --jobs 2 --out "$out" \
  "$core/mips1_core_pkg.sv" "$core/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
status=$?
echo "$output"
failures=0
((status == 0)) || { echo "FAIL: exit status $status"; failures=$((failures + 1)); }
expected=$("$formal_dir/thrice-formal" "${units[@]}" --list | wc -l)
lines=$(grep -c "^plant=0 " <<<"$output")
((lines == expected)) || { echo "FAIL: $lines result lines for $expected checks"; failures=$((failures + 1)); }
while read -r check depth_word depth rest; do
  line=$(grep "^plant=0 $check: " <<<"$output")
  case "$check" in
    unit|shift-add-step) pattern="^plant=0 $check: proven " ;;
    *) pattern="^plant=0 $check: (proven|passed to depth $depth \()" ;;
  esac
  [[ "$line" =~ $pattern ]] || { echo "FAIL: $check: '$line'"; failures=$((failures + 1)); }
done < <("$formal_dir/thrice-formal" "${units[@]}" --list)
grep -q "^summary: $expected checks: .* 0 counterexamples, 0 unanswered; " <<<"$output" ||
  { echo "FAIL: no clean summary"; failures=$((failures + 1)); }
exit $((failures != 0))
