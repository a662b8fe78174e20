#!/usr/bin/env bash
# CI for the browser build: sets up and builds the web target (the libraries from Debian's sources
# are cached outside the clone, so only the first run builds them), then plays it in Debian's
# headless chromium through puppeteer-core (web/test/play.mjs) against a local collector; then as
# a phone from a link (web/test/phone.mjs: bytes, second visit, offline, install, sound, failed
# starts, a closed tab) and from another machine over HTTPS (web/test/https-phone.mjs); what a
# slow link shows first and brings late (web/test/first-frame.mjs); then the events a page holds
# when it is hidden or closed, at a real collector (web/test/page-hide.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$SECONDS
step() { echo "web-ci [$((SECONDS - t0)) s] $*"; }

step "set-up: emscripten, chromium and the web libraries"
bash scripts/web-setup.sh >/dev/null
step "the native collector"
cmake --preset default >/dev/null
cmake --build --preset default -j "${WEB_JOBS:-6}" --target fruitmerge-collector >/dev/null
step "make web"
mkdir -p build
if ! bash scripts/web-build.sh >build/web-build.log 2>&1; then
  tail -40 build/web-build.log
  step "make web failed; the whole log is build/web-build.log"
  exit 1
fi
step "puppeteer-core from web/test/package-lock.json"
(cd web/test && npm ci --no-audit --no-fund --silent)
step "playing the game in headless chromium"
node web/test/play.mjs --out build/web-test
step "as a phone from a link: 360x640, 390x844, 412x915"
node web/test/phone.mjs --out build/web-test/phone
step "a phone on the network over HTTPS, its events passed on to the collector"
node web/test/https-phone.mjs
step "a slow link: the start screen's picture first, the sounds late"
node web/test/first-frame.mjs
step "the page hidden and closed: what it held reaches the collector once"
node web/test/page-hide.mjs --out build/web-test/page-hide
step "done"
