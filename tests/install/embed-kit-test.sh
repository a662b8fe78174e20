#!/usr/bin/env bash
# The kit as a maker meets it: installed into a temporary prefix, found by find_package from the
# example program of its own (examples/embed-kit), whose typed and custom events reach the local
# collector.
#   embed-kit-test.sh BUILD_DIR SOURCE_DIR COLLECTOR GENERATOR
build=$1 source=$2 collector=$3 generator=$4
. "$(dirname "$0")/common.sh"

cmake --install "$build" --prefix "$work/kit" --component kit >"$work/install.out"
[ -n "$(find "$work/kit" -path '*/cmake/Tulvex/TulvexConfig.cmake')" ] || fail "no TulvexConfig.cmake"
[ -f "$work/kit/include/tulvex/Tulvex/GameEvent/Sender/GameEventSender.h" ] || fail "no public headers"
[ ! -e "$work/kit/bin/fruitmerge" ] || fail "the kit component carries the game"
cmake -S "$source/examples/embed-kit" -B "$work/build" -G "$generator" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/kit" >"$work/configure.out" ||
  fail "configure: $(cat "$work/configure.out")"
cmake --build "$work/build" >"$work/build.out" || fail "build: $(cat "$work/build.out")"

start_collector "$collector"
mkdir -p "$work/assets/Resources"
cp "$source/examples/embed-kit/assets/Resources/TulvexEventSettingsPrototype.json" "$work/assets/Resources/"
point_at_collector "$work/assets/Resources/TulvexEventSettingsPrototype.json"
"$work/build/embed-kit" --assets "$work/assets" --data-dir "$work/data" 2>"$work/embed.err" ||
  fail "embed-kit: $(cat "$work/embed.err")"
received=$(stop_collector)
echo "$received"
grep -q "enter_menu" <<<"$received" || fail "the typed event did not arrive"
grep -q "embed_kit_hello" <<<"$received" || fail "the custom event did not arrive"
echo "embedded kit: OK"
