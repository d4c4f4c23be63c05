#!/usr/bin/env bash
# Builds the board for an iCE40 FPGA, or measures the core alone on one:
#   scripts/fpga.sh up5k|hx8k|core-up5k|core-hx8k OUTDIR
# up5k (the iCEBreaker) and hx8k (the iCE40-HX8K breakout board): yosys
# synthesises the top, nextpnr-ice40 places and routes it for a 12 MHz
# clock (the boards' oscillator), icetime checks the timing and icepack
# writes OUTDIR/BOARD.bin (the UP5K build runs on the clock halved, with
# its own 6 MHz constraint in its pin file). core-*: the core alone with registered pins,
# placed and routed for its figures only. Prints the LUTs, block RAMs,
# SPRAMs, DSPs and Fmax; the logs stay in OUTDIR. A design that misses
# 12 MHz still gets its bitstream, and the line says FAIL.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
hdl=$here/hdl
[ $# -eq 2 ] || { echo "usage: scripts/fpga.sh up5k|hx8k|core-up5k|core-hx8k OUTDIR" >&2; exit 2; }
target=$1
out=$2
mkdir -p "$out"

sources=(
  "$hdl/core/mips1_core_pkg.sv" "$hdl/core/mips1_core.sv" "$hdl/tb/board_map_pkg.sv"
  "$hdl/fpga/uart_tx.sv" "$hdl/fpga/uart_rx.sv" "$hdl/fpga/byte_fifo.sv" "$hdl/fpga/port_uart.sv"
  "$hdl/fpga/fpga_ram.sv" "$hdl/fpga/boot_loader.sv" "$hdl/fpga/thrice_fpga.sv" "$hdl/fpga/board_reset.sv"
  "$hdl/fpga/up5k_top.sv" "$hdl/fpga/hx8k_top.sv" "$hdl/fpga/core_alone.sv"
)
prep=
case "$target" in
  up5k) top=up5k_top; synth="synth_ice40 -dsp -spram"; device=(--up5k --package sg48); icetime_device=(-d up5k -P sg48)
        pcf=$hdl/fpga/up5k_icebreaker.pcf ;;
  hx8k) top=hx8k_top; synth="synth_ice40"; device=(--hx8k --package ct256); icetime_device=(-d hx8k -P ct256)
        pcf=$hdl/fpga/hx8k_breakout.pcf ;;
  core-up5k) top=core_alone; synth="synth_ice40 -dsp"; device=(--up5k --package sg48); icetime_device=(-d up5k -P sg48)
             pcf= ;;
  core-hx8k) top=core_alone; prep="chparam -set SERIAL_MULTIPLY 1 core_alone;"; synth="synth_ice40"
             device=(--hx8k --package ct256); icetime_device=(-d hx8k -P ct256); pcf= ;;
  *) echo "scripts/fpga.sh: no such target '$target' (up5k, hx8k, core-up5k, core-hx8k)" >&2; exit 2 ;;
esac
for tool in yosys nextpnr-ice40 icetime icepack; do
  command -v "$tool" >/dev/null || { echo "scripts/fpga.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 2; }
done

# A stage that fails shows the end of its log.
run() {
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "scripts/fpga.sh: $target: $1 failed; the log is $log" >&2
    exit 1
  fi
}

run "$out/$target.yosys.log" yosys -p "read_verilog -sv ${sources[*]}; $prep hierarchy -top $top; $synth -top $top -json $out/$target.json; tee -q -o $out/$target.stat stat"
pnr=(nextpnr-ice40 "${device[@]}" --json "$out/$target.json" --asc "$out/$target.asc" --freq 12
     --timing-allow-fail --seed 1 --report "$out/$target.report.json")
[ -n "$pcf" ] && pnr+=(--pcf "$pcf")
run "$out/$target.nextpnr.log" "${pnr[@]}"
icetime_args=("${icetime_device[@]}" -mt -r "$out/$target.icetime.txt")
# icetime reads only plain set_io lines.
if [ -n "$pcf" ]; then
  sed -n 's/^set_io *\(-nowarn *\)*/set_io /p' "$pcf" >"$out/$target.icetime.pcf"
  icetime_args+=(-p "$out/$target.icetime.pcf")
fi
run "$out/$target.icetime.log" icetime "${icetime_args[@]}" "$out/$target.asc"

cells() { awk -v name="$1" '$1 == name { print $2 }' "$out/$target.stat" | tail -1; }
used() { sed -n "s/^Info:[[:space:]]*$1: *\([0-9]*\)\/ *\([0-9]*\).*/\1\/\2/p" "$out/$target.nextpnr.log" | tail -1; }
# The last report of each clock (the routed design's), the constant net left out.
fmax=$(sed -n "s/^[A-Za-z]*: Max frequency for clock *'\([^']*\)': \([0-9.]*\) MHz (\(.*\))$/\1 \2 MHz (\3)/p" \
         "$out/$target.nextpnr.log" | grep -v PACKER_GND | awk '{ last[$1] = $0 } END { for (c in last) print last[c] }' |
         sed 's/\$glb_clk//; s/\$SB_IO_IN_*//; s/_ / /' | paste -sd ';' | sed 's/;/; /g')
icetime_mhz=$(sed -n 's/^Total path delay: .*(\([0-9.]*\) MHz).*/\1/p' "$out/$target.icetime.txt" | tail -1)
flip_flops=$(awk '$1 ~ /^SB_DFF/ { n += $2 } END { print n + 0 }' "$out/$target.stat")
line="fpga $target: $(cells SB_LUT4) LUT4s, $flip_flops flip-flops, $(used ICESTORM_LC) logic cells, $(used ICESTORM_RAM) block RAMs"
case "$target" in *up5k) line+=", $(used ICESTORM_SPRAM) SPRAMs, $(used ICESTORM_DSP) DSPs" ;; esac
line+="; Fmax $fmax; icetime ${icetime_mhz:-?} MHz"
if [ "${target#core-}" = "$target" ]; then
  run "$out/$target.icepack.log" icepack "$out/$target.asc" "$out/$target.bin"
  line+="; bitstream $out/$target.bin"
fi
echo "$line"
