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
# The sprites as the page carries them: each PNG cut to a palette of at most 256 colours with
# alpha (pngquant, dithered), kept only when little is lost (quality 85 or more) and it is smaller;
# the rest of the packed assets as they are. Less than half the bytes, the same look on a phone.
# A file is replaced only when its bytes change, so that an unchanged build links nothing again.
packed=build/web-obj/assets/Resources
mkdir -p "$packed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd assets/Resources && find . -type f) | while read -r file; do
  mkdir -p "$work/$(dirname "$file")" "$packed/$(dirname "$file")"
  cp "assets/Resources/$file" "$work/$file"
  case $file in
    *.png)
      status=0
      pngquant --quality=85-98 --speed 1 --strip --skip-if-larger -f --ext .png "$work/$file" || status=$?
      # 98: not smaller, 99: too far from the original; the original is kept then.
      if [ "$status" -ne 0 ] && [ "$status" -ne 98 ] && [ "$status" -ne 99 ]; then
        echo "web: pngquant failed on $file ($status)" >&2
        exit 1
      fi ;;
  esac
  cmp -s "$work/$file" "$packed/$file" || cp "$work/$file" "$packed/$file"
done
(cd "$packed" && find . -type f) | while read -r file; do
  [ -f "assets/Resources/$file" ] || rm -f "$packed/$file"
done
echo "web: building the game with emscripten into build/web" >&2
emcmake cmake -S web -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFRUITMERGE_WEB_DEPS="$deps" -DFRUITMERGE_WEB_FONTS="$PWD/$fonts" \
  -DFRUITMERGE_WEB_RESOURCES="$PWD/$packed" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$PWD/build/web-obj/out" >/dev/null
cmake --build build/web-obj -j "${WEB_JOBS:-6}"
echo "web: drawing the icons with the asset generator, the start screen with the game" >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "${WEB_JOBS:-6}" --target fruitmerge-assetgen fruitmerge >/dev/null
icons=build/web-obj/icons
./build/default/tools/assetgen/fruitmerge-assetgen --icons "$icons" >/dev/null
# The picture the page shows while the program loads: the start screen as the desktop program
# draws it in a window (under Xvfb), at a phone's size and 2 drawing pixels per CSS pixel, in a
# data folder of its own (no best score, nothing sent), as a small WebP.
shot=$work/shot
mkdir -p "$shot"
xvfb-run -a ./build/default/fruitmerge --fixed-step --frames 40 --screen 780x1688 --offline \
  --data-dir "$shot/data" --screenshot "$shot/start.png" >"$shot/log" 2>&1 || {
  cat "$shot/log" >&2
  echo "web: the start screen could not be drawn" >&2
  exit 1
}
cwebp -quiet -q 75 "$shot/start.png" -o build/web-obj/start.webp
node web/package.mjs build/web-obj/out web/page "$icons" build/web --sounds assets/Audio \
  --poster build/web-obj/start.webp
echo "web: built build/web ($(du -sh build/web | cut -f1))" >&2
