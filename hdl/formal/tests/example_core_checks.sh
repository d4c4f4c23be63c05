#!/bin/bash
# The example core passes every check of thrice-formal: each instruction,
# exception and property to its stated depth (multiply and divide as far
# as their time limit takes them), with no counterexample and no check left
# unanswered. Prints the driver's lines and its summary with the time.
set -u
formal_dir="$1"
out="$2"
core="$formal_dir/../core"
rm -rf "$out"
output=$("$formal_dir/thrice-formal" --top mips1_formal_wrapper --select plant:5=0 \
  --timeout "${THRICE_FORMAL_TIMEOUT:-30}" --jobs 2 --out "$out" \
  "$core/mips1_core_pkg.sv" "$core/mips1_core.sv" "$formal_dir/mips1_formal_wrapper.sv")
status=$?
echo "$output"
failures=0
((status == 0)) || { echo "FAIL: exit status $status"; failures=$((failures + 1)); }
expected=$("$formal_dir/thrice-formal" --list | wc -l)
lines=$(grep -c "^plant=0 " <<<"$output")
((lines == expected)) || { echo "FAIL: $lines result lines for $expected checks"; failures=$((failures + 1)); }
while read -r check depth_word depth rest; do
  line=$(grep "^plant=0 $check: " <<<"$output")
  case "$check" in
    mult|multu|div|divu) pattern="^plant=0 $check: (proven|passed to depth [0-9]+)" ;;
    *) pattern="^plant=0 $check: (proven|passed to depth $depth \()" ;;
  esac
  [[ "$line" =~ $pattern ]] || { echo "FAIL: $check: '$line'"; failures=$((failures + 1)); }
done < <("$formal_dir/thrice-formal" --list)
grep -q "^summary: $expected checks: .* 0 counterexamples, 0 unanswered; " <<<"$output" ||
  { echo "FAIL: no clean summary"; failures=$((failures + 1)); }
exit $((failures != 0))
