#!/usr/bin/env bash
# `make web`: the game for the browser in build/web: the page, the program, its wasm and its packed
# assets and fonts under content-hashed names, each with a .gz and a .br beside it, the web app
# manifest and icons, and the service worker (web/package.mjs). Sets up what it needs first
# (web-setup.sh); the icons come from the native asset generator.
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
  -DFRUITMERGE_WEB_DEPS="$deps" -DFRUITMERGE_WEB_FONTS="$PWD/$fonts" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/build/web-obj/out" >/dev/null
cmake --build build/web-obj -j "${WEB_JOBS:-6}"
echo "web: drawing the icons with the asset generator" >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "${WEB_JOBS:-6}" --target fruitmerge-assetgen >/dev/null
icons=build/web-obj/icons
./build/default/tools/assetgen/fruitmerge-assetgen --icons "$icons" >/dev/null
node web/package.mjs build/web-obj/out web/page "$icons" build/web
echo "web: built build/web ($(du -sh build/web | cut -f1))" >&2
