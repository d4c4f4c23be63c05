#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are
# installed: installs the missing ones when run as root, otherwise prints
# the apt-get line to run. With --web, also what the stepper page needs.
set -euo pipefail

packages=(
  g++ cmake ninja-build
  libgtest-dev libcli11-dev libunicorn-dev
  g++-mips-linux-gnu binutils-mips-linux-gnu
  gdb-multiarch python3 groff-base
  libxbyak-dev verilator clang libclang-rt-14-dev pkg-config
  yosys nextpnr-ice40 fpga-icestorm
)
# The stepper page (scripts/web.sh): emscripten, node with npm for its
# tests, and Chromium that they drive.
# node and npm may come from another packager than Debian (whose npm is a
# package of its own): only a missing command asks for Debian's.
if [ "${1:-}" = --web ]; then
  packages+=(emscripten chromium)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
# The formal check of the example core (hdl/formal/thrice-formal; yosys is above).
packages+=(cvc4)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
