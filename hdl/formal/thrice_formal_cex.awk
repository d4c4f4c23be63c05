# Reads the VCD of a counterexample (yosys-smtbmc's replay of the harness)
# and prints, for the step given as `step`, the instruction, its operands
# and the fields of the record that differ from what the check expected.
# NAMES maps instruction numbers to names: "1=sll,2=srl,...".
function hex(name,    v, i, n, h, digit) {
  if (!(name in value)) return "?"
  v = value[name]
  if (v ~ /[xz]/) return "x"
  n = 0
  for (i = 1; i <= length(v); i++) n = n * 2 + substr(v, i, 1)
  return sprintf("0x%08x", n)
}
function num(name,    v, i, n) {
  v = value[name]; n = 0
  for (i = 1; i <= length(v); i++) n = n * 2 + substr(v, i, 1)
  return n
}
function set(name) { return (name in value) && num(name) != 0 }
BEGIN {
  n = split(NAMES, pairs, ",")
  for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); insn_name[kv[1]] = kv[2] }
  depth = 0; t = -1
}
/^\$scope/ { depth++; next }
/^\$upscope/ { depth--; next }
/^\$var/ { if (depth == 1) signal[$4] = $5; next }
/^#/ { if (substr($0, 2) + 0 > step * 10) exit; next }
/^b/ { if ($2 in signal) value[signal[$2]] = substr($1, 2); next }
/^[01xz]/ { code = substr($0, 2); if (code in signal) value[signal[code]] = substr($0, 1, 1); next }
END {
  kind = set("exc_valid") ? sprintf("exception %d", num("exc_code")) : (set("retire_valid") ? "retires" : "no record")
  name = (num("id") in insn_name) ? insn_name[num("id")] : "?"
  printf "%s at pc %s insn %s (%s), rs %s rt %s", name, hex("record_pc"), hex("retire_insn"), kind,
         hex("retire_rs_value"), hex("retire_rt_value")
  d = ""
  chk = num("check")
  if (chk < 100) {
    if (set("ref_exc") && set("retire_valid")) d = d sprintf("; should raise exception %d", num("ref_exc_code"))
    if (set("exc_valid") && set("ref_exc") && num("exc_code") != num("ref_exc_code"))
      d = d sprintf("; reference raises exception %d", num("ref_exc_code"))
    if (set("exc_valid") && !set("ref_exc")) d = d "; should not raise an exception"
    if (set("retire_valid") && set("rd_bad"))
      d = d sprintf("; rd core $%d=%s (written %d) reference $%d=%s", num("retire_rd"), hex("retire_rd_value"),
                    num("retire_rd_we"), num("ref_rd"), hex("rd_expected"))
    if (set("retire_valid") && set("hilo_bad"))
      d = d sprintf("; hi/lo core %s/%s reference %s/%s%s", hex("retire_hi"), hex("retire_lo"), hex("ref_hi"),
                    hex("ref_lo"), set("ref_divides") ? " (not a division of rs by rt)" : "")
    if (set("retire_valid") && set("store_bad"))
      d = d sprintf("; store core %d bytes at %s of %s reference %d at %s of %s",
                    num("retire_store_size"), hex("retire_store_addr"), hex("retire_store_data"),
                    num("ref_store_size"), hex("ref_store_addr"), hex("ref_store_data"))
    if (set("retire_valid") && set("cop0_bad"))
      d = d sprintf("; Status core %s reference %s, cop0 write %d of %d = %s", hex("retire_status"), hex("ref_status"),
                    num("retire_cop0_we"), num("retire_cop0_index"), hex("retire_cop0_value"))
    if (set("retire_valid") && set("ref_is_branch") && hex("retire_next_pc") != hex("ref_branch_dest"))
      d = d sprintf("; next pc core %s reference %s", hex("retire_next_pc"), hex("ref_branch_dest"))
  } else if (chk == 100) {
    d = d sprintf("; entry EPC %s Cause %s BadVAddr %s Status %s (after a branch %d, Status before %s, BadVAddr before %s)",
                  hex("exc_epc"), hex("exc_cause"), hex("exc_badvaddr"), hex("exc_status"), num("prev_branch"),
                  hex("status_seen"), hex("badvaddr_seen"))
  } else if (chk == 101) {
    d = d sprintf("; victim writes register %d memory %d", num("exc_rd_we"), num("exc_store_we"))
  } else if (chk == 102) {
    d = d sprintf("; pc expected %s, next pc core %s expected %s", hex("pc_expected"), hex("retire_next_pc"),
                  hex("npc_expected"))
  } else if (chk == 103) {
    d = d sprintf("; interrupt owed %d, Status before %s", num("irq_owed"), hex("status_seen"))
  } else if (chk == 104) {
    d = d sprintf("; register $%d last written %s", num("check_reg"), hex("reg_seen"))
  } else if (chk == 105) {
    d = d sprintf("; bus store at %s lanes %d data %s", hex("bus_store_addr"), num("bus_store_lanes"),
                  hex("bus_store_data"))
  }
  print d
}
