#!/usr/bin/env bash
# `make web`: the game for the browser in build/web (index.html, fruitmerge.js, fruitmerge.wasm
# and fruitmerge.data, the packed assets and fonts). Sets up what it needs first (web-setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(bash scripts/web-setup.sh | tail -1)
export NODE_PATH=/usr/share/nodejs
echo "web: building the game with emscripten into build/web" >&2
emcmake cmake -S web -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFRUITMERGE_WEB_DEPS="$deps" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/build/web" >/dev/null
cmake --build build/web-obj -j "${WEB_JOBS:-6}"
echo "web: built build/web ($(du -sh build/web | cut -f1))" >&2
