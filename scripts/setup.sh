#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, only those that are missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libbox2d-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
  # libcurl4: the game opens libcurl when it first posts (not linked), so it is named itself.
  libcurl4-openssl-dev libcurl4 libssl-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev xvfb xauth openssl
  desktop-file-utils appstream dpkg-dev util-linux python3
  libjs-chart.js chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A node from another build may bring its own npm, which Debian's npm package would conflict with.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The dashboard's browser test drives the system's chromium with puppeteer-core, pinned by its
# lock file; no browser of its own is downloaded.
browser_test="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/browser"
if ! (cd "$browser_test" && npm ls --silent >/dev/null 2>&1); then
  echo "setup: installing puppeteer-core for tests/browser"
  (cd "$browser_test" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
