#!/usr/bin/env bash
# Box2D's step on the bench pile, native (the machine's Box2D, -O2) against the browser build
# (Box2D from Debian's source, -O3, run by node's V8, the engine of chromium), in alternating
# rounds of one run each.   web/bench/pile-step.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
deps=$(bash scripts/web-setup.sh | tail -1)
out=build/web-bench
mkdir -p "$out"
g++ -std=c++20 -O2 -I. web/bench/PileStep.cpp -lbox2d -o "$out/pile-step-native"
NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O3 -I. -I"$deps/include" web/bench/PileStep.cpp \
  "$deps/lib/libbox2d.a" -sENVIRONMENT=node -sSINGLE_FILE=1 -o "$out/pile-step.js"
for i in $(seq "$rounds"); do
  echo "native $("$out/pile-step-native")"
  echo "wasm   $(node "$out/pile-step.js")"
done
