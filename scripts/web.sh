#!/usr/bin/env bash
# Builds the stepper page build-web/thrice.html: the demo image (with the
# native build), then the board library compiled to WebAssembly with
# emscripten, put into one HTML file with the page's script.
#   scripts/web.sh          build the page
#   scripts/web.sh --test   build it, then run its tests in headless Chromium
#   scripts/web.sh --speed  build it, then print its speed figures
set -euo pipefail
cd "$(dirname "$0")/.."
mode=build
case "${1:-}" in
  "") ;;
  --test) mode=test ;;
  --speed) mode=speed ;;
  *) echo "web.sh: unknown option '$1' (--test, --speed)" >&2; exit 2 ;;
esac

scripts/deps.sh --web
# Debian's emscripten runs its optimiser under node and finds its modules
# only in Debian's node module folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The demo image, and the tool and libraries the tests compare against.
cmake --preset default >/dev/null
cmake --build --preset default -j"${THRICE_JOBS:-4}" --target thrice thrice_image thrice_machine thrice_loader

emcmake cmake -S web -B build-web/cmake -G Ninja -DTHRICE_IMAGE="$PWD/build/bin/thrice.elf" \
  -DTHRICE_DEBUG="$PWD/build/bin/thrice.debug" >/dev/null
cmake --build build-web/cmake -j"${THRICE_JOBS:-4}"
cp build-web/cmake/thrice.html build-web/thrice.html
echo "web: build-web/thrice.html"

if [ "$mode" = build ]; then exit 0; fi

# The native reference the tests compare the page with.
g++ -std=c++20 -O2 -Imachine/include -Iloader/include web/tests/native_state.cpp \
  build/loader/libthrice_loader.a build/machine/libthrice_machine.a -o build-web/native-state
mips-linux-gnu-as -EB -march=r3000 -mno-pdr -o build-web/rfe.o web/tests/fixtures/rfe.S
mips-linux-gnu-ld -EB -static -T web/tests/fixtures/rfe.ld -o build-web/rfe.elf build-web/rfe.o
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)
if [ "$mode" = test ]; then
  cd web/tests && exec node --test --test-concurrency=1 ./*.test.mjs
else
  exec node web/tests/speed.mjs
fi
