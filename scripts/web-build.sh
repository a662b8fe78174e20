#!/usr/bin/env bash
# `make web`: the game for the browser in build/web (index.html, fruitmerge.js, fruitmerge.wasm
# and fruitmerge.data, the packed assets and fonts). Sets up what it needs first (web-setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(bash scripts/web-setup.sh | tail -1)
export NODE_PATH=/usr/share/nodejs
# Debian's python for emscripten's scripts: a python of another installation (pyenv, say) may put
# a wrapper before each of the thousands of compiler runs a build makes.
if [ -x /usr/bin/python3 ]; then export EMSDK_PYTHON=/usr/bin/python3; fi

# The two DejaVu fonts are most of the download: the page gets them cut down to the Latin letters,
# digits and punctuation (Latin-1 and the common typographic marks), which is all the game writes.
fonts=build/web-obj/fonts
mkdir -p "$fonts"
for font in DejaVuSans DejaVuSans-Bold; do
  src=/usr/share/fonts/truetype/dejavu/$font.ttf
  if [ ! -f "$fonts/$font.ttf" ] || [ "$src" -nt "$fonts/$font.ttf" ]; then
    pyftsubset "$src" --output-file="$fonts/$font.ttf" \
      --unicodes="U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201D,U+2022,U+2026,U+20AC,U+FFFD" \
      --layout-features='*'
  fi
done
echo "web: building the game with emscripten into build/web" >&2
emcmake cmake -S web -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFRUITMERGE_WEB_DEPS="$deps" -DFRUITMERGE_WEB_FONTS="$PWD/$fonts" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/build/web" >/dev/null
cmake --build build/web-obj -j "${WEB_JOBS:-6}"
echo "web: built build/web ($(du -sh build/web | cut -f1))" >&2
