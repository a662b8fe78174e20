#!/usr/bin/env bash
# Installs the Debian packages a fresh machine lacks, only those that are missing.
#   setup.sh play    what building and playing need (the game, the collector, the file tools)
#   setup.sh [test]  that and the test tools: test frameworks, Xvfb, the packaging checkers,
#                    chromium, node and npm, and the browser test's npm packages
#   setup.sh --missing play|test   prints what is missing and fails when something is; installs
#                    nothing
# `make play` runs the first and never needs the npm registry; `make test` the second.
set -euo pipefail
mode=${1:-test}
check_only=false
if [ "$mode" = "--missing" ]; then
  check_only=true
  mode=${2:-test}
fi
case "$mode" in
  play | test) ;;
  *) echo "usage: setup.sh [--missing] [play|test]" >&2; exit 2 ;;
esac

play_packages=(
  cmake ninja-build g++ pkg-config
  libbox2d-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
  # libcurl4: the game opens libcurl when it first posts (not linked), so it is named itself.
  libcurl4-openssl-dev libcurl4 libssl-dev nlohmann-json3-dev
  # The local collector (`make collector`) and the tools are configured with the game; libpq for
  # the collector's PostgreSQL store.
  libsqlite3-dev libcpp-httplib-dev libpq-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openssl
  desktop-file-utils appstream dpkg-dev util-linux groff-base clang-format
  libjs-chart.js chromium
  # The embedding test reads the collector's store with the sqlite3 command.
  sqlite3
  # The server of the collector's PostgreSQL store, for its tests and load bench.
  postgresql
  # fruitmerge-balance --engine: Dask's scheduler and workers (and its test on 127.0.0.1)
  python3-distributed
)
packages=("${play_packages[@]}")
if [ "$mode" = test ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A node from another build may bring its own npm, which Debian's npm package would conflict with.
if [ "$mode" = test ] && { ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; }; then
  missing+=(nodejs npm)
fi
if $check_only; then
  [ ${#missing[@]} -eq 0 ] || { echo "${missing[*]}"; exit 1; }
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$mode" = test ] || exit 0
# The dashboard's browser test drives the system's chromium with puppeteer-core, pinned by its
# lock file; no browser of its own is downloaded.
browser_test="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/browser"
if ! (cd "$browser_test" && npm ls --silent >/dev/null 2>&1); then
  echo "setup: installing puppeteer-core for tests/browser"
  (cd "$browser_test" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
