#!/usr/bin/env bash
# Everything the web build needs, said aloud as it is added: Debian's emscripten and stb, a deb-src
# line for the archive the machine already uses (when none is there), and SDL2, SDL2_image,
# SDL2_ttf, freetype and Box2D built from Debian's source packages with emscripten. Emscripten's own
# ports download from the internet, which a build must not depend on.
#
# The built libraries are kept outside the clone, keyed by the versions of emscripten and of each
# source package, so that a second run (and CI on the same machine) only checks and returns.
# Prints the folder that holds include/ and lib/ on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "web-setup: $*" >&2; }
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt and dpkg may be held for a moment by another install on the machine.
apt_retry() {
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    if $sudo "$@"; then return 0; fi
    say "apt is busy or failed; trying again in 10 s ($i/10)"
    sleep 10
  done
  return 1
}

# openssl makes the certificate of `make serve-web` over HTTPS; certutil (libnss3-tools) lets the
# browser test trust it as a phone would; iproute2 gives the test its stand-in phone. Xvfb and
# cwebp (webp) make the picture of the start screen that the page shows while it loads; pngquant
# the smaller sprites the page carries.
packages=(emscripten libstb-dev dpkg-dev fonts-dejavu-core fonttools chromium openssl libnss3-tools
  iproute2 xvfb xauth webp pngquant)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  apt_retry apt-get update -qq
  apt_retry apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if ! command -v npm >/dev/null; then
  say "installing Debian's nodejs and npm (for the browser test's puppeteer-core)"
  apt_retry apt-get install -y -qq --no-install-recommends nodejs npm >&2
fi

# Debian's emscripten finds its JavaScript modules (acorn and others) in Debian's node folder; the
# machine's node may not be Debian's.
export NODE_PATH=/usr/share/nodejs
# Debian's python for emscripten's scripts: a python of another installation (pyenv, say) may put
# a wrapper before each of the thousands of compiler runs a build makes.
if [ -x /usr/bin/python3 ]; then export EMSDK_PYTHON=/usr/bin/python3; fi

sources=(box2d libsdl2 libsdl2-image libsdl2-ttf freetype)

# Source lines: the same archives, suites and components as the machine's binary lines.
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
  list=/etc/apt/sources.list.d/fruitmerge-web-src.sources
  say "no deb-src line for Debian's archive: adding $list (source lines of the machine's own archives)"
  python3 scripts/web-debsrc.py | $sudo tee "$list" >/dev/null
  sed 's/^/web-setup:   /' "$list" >&2
  apt_retry apt-get update -qq
fi

version_of() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'; }
key="emscripten-$(dpkg-query -W -f='${Version}' emscripten)"
for s in "${sources[@]}"; do key="$key+$s-$(version_of "$s")"; done
key=$(echo "$key" | tr -c 'A-Za-z0-9.+_\n-' '_')

cache="${XDG_CACHE_HOME:-$HOME/.cache}/fruitmerge-web"
prefix="$cache/deps-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

say "building the libraries for the web once, into $prefix"
work="$cache/work-$key"
rm -rf "$prefix" "$work"/build-*
mkdir -p "$work/src" "$prefix"
(
  cd "$work/src"
  for s in "${sources[@]}"; do
    ls -d "$s"-[0-9]* >/dev/null 2>&1 && continue
    say "fetching Debian's source of $s $(version_of "$s")"
    apt-get source -qq "$s" >/dev/null 2>&1 || apt-get source "$s" >&2
  done
)
srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -1; }

jobs=${WEB_JOBS:-6}
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_C_FLAGS="-Os" -DCMAKE_CXX_FLAGS="-Os")

build() { # name source-folder cmake-options...
  local name=$1 src=$2
  shift 2
  say "building $name"
  local log="$work/$name.log"
  if ! { emcmake cmake -S "$src" -B "$work/build-$name" "${common[@]}" "$@" &&
    cmake --build "$work/build-$name" -j "$jobs" &&
    cmake --install "$work/build-$name"; } >"$log" 2>&1; then
    tail -40 "$log" >&2
    say "building $name failed; the whole log is $log"
    return 1
  fi
  say "built $name"
}

# Box2D and freetype need nothing else: built alongside SDL2, whose configure step is the long one.
build box2d "$(srcdir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
  -DBOX2D_BUILD_DOCS=OFF &
box2d_pid=$!
build freetype "$(srcdir freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON &
freetype_pid=$!
# SDL2's configure checks, known for these exact versions, are preloaded rather than run again.
sdl_checks=()
seed="web/toolchain/sdl2-checks-$(version_of libsdl2)-emscripten-$(dpkg-query -W -f='${Version}' emscripten).cmake"
if [ -f "$seed" ]; then
  say "SDL2's configure checks preloaded from $seed"
  sdl_checks=(-C "$PWD/$seed")
fi
build sdl2 "$(srcdir libsdl2)" "${sdl_checks[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
wait $box2d_pid
wait $freetype_pid
build sdl2-image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"
build sdl2-ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
  -Dfreetype_DIR="$prefix/lib/cmake/freetype" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a"

touch "$prefix/.complete"
rm -rf "$work"
say "the web libraries are ready"
echo "$prefix"
