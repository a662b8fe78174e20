#!/usr/bin/env bash
# The kit as a maker meets it: installed into a temporary prefix (static and shared libraries,
# without debug information), the README's example copied as it stands into an empty folder and
# built in C++ and C, and the example program of its own (examples/embed-kit), all run against
# one local collector while the game plays beside them. Every event arrives once, under its own
# program's app id and installation id.
#   embed-kit-test.sh BUILD_DIR SOURCE_DIR COLLECTOR GENERATOR
build=$1 source=$2 collector=$3 generator=$4
. "$(dirname "$0")/common.sh"

cmake --install "$build" --prefix "$work/kit" --component kit >"$work/install.out"
lib=$(dirname "$(find "$work/kit" -name libtulvex.a)")
[ -n "$(find "$work/kit" -path '*/cmake/Tulvex/TulvexConfig.cmake')" ] || fail "no TulvexConfig.cmake"
[ -f "$work/kit/include/tulvex/Tulvex/Tulvex.h" ] || fail "no front door header"
[ -f "$work/kit/include/tulvex/Tulvex/tulvex_c.h" ] || fail "no C header"
[ ! -e "$work/kit/bin/fruitmerge" ] || fail "the kit component carries the game"
for f in libtulvex.a libtulvex-runtime.a libtulvex.so.1.1.0; do
  [ -f "$lib/$f" ] || fail "no $f"
  ! readelf -S "$lib/$f" | grep -q '\.debug_info' || fail "$f carries debug information"
done
grep -q 'PACKAGE_VERSION "1.1.0"' "$lib/cmake/Tulvex/TulvexConfigVersion.cmake" ||
  fail "the package does not report the kit's version"

start_collector "$collector"

# The game beside them, online against the same collector, in its own data folder.
cp -r "$source/assets" "$work/game-assets"
point_at_collector "$work/game-assets/Resources/TulvexEventSettingsPrototype.json"
"$build/fruitmerge" --headless --online --autoplay --rounds 1 --seed 4 --data-dir "$work/game" \
  --assets "$work/game-assets" >"$work/game.out" 2>&1 &
game_pid=$!

# The README's example, in an empty folder.
mkdir -p "$work/readme"
for file in CMakeLists.txt main.cpp main.c; do
  awk -v marker="<!-- example: $file -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source/README.md" >"$work/readme/$file"
  [ -s "$work/readme/$file" ] || fail "the README has no example $file"
  sed -i "s|http://127.0.0.1:8765/ev|http://127.0.0.1:$port/ev|" "$work/readme/$file"
done
cmake -S "$work/readme" -B "$work/readme/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/kit" >"$work/configure.out" 2>&1 ||
  fail "configure the README's example: $(cat "$work/configure.out")"
cmake --build "$work/readme/build" >"$work/build.out" 2>&1 ||
  fail "build the README's example: $(cat "$work/build.out")"

# The example program, linking the shared library.
cmake -S "$source/examples/embed-kit" -B "$work/example" -G "$generator" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/kit" -DEMBED_KIT_SHARED=ON \
  >"$work/configure.out" 2>&1 || fail "configure the example: $(cat "$work/configure.out")"
cmake --build "$work/example" >"$work/build.out" 2>&1 ||
  fail "build the example: $(cat "$work/build.out")"
mkdir -p "$work/assets/Resources"
cp "$source/examples/embed-kit/assets/Resources/TulvexEventSettingsPrototype.json" "$work/assets/Resources/"
point_at_collector "$work/assets/Resources/TulvexEventSettingsPrototype.json"

export XDG_DATA_HOME="$work/xdg"
"$work/readme/build/my-game" 2>"$work/readme.err" || fail "README C++: $(cat "$work/readme.err")"
"$work/readme/build/my-game-c" 2>"$work/readme-c.err" || fail "README C: $(cat "$work/readme-c.err")"
"$work/example/embed-kit" --assets "$work/assets" >"$work/embed.out" 2>&1 ||
  fail "embed-kit: $(cat "$work/embed.out")"
"$work/example/embed-kit-c" --assets "$work/assets" >"$work/embed-c.out" 2>&1 ||
  fail "embed-kit-c: $(cat "$work/embed-c.out")"
grep -q "kit 1.1.0" "$work/embed-c.out" || fail "tulvex_version: $(cat "$work/embed-c.out")"
wait "$game_pid" || fail "the game: $(tail -5 "$work/game.out")"
stop_collector >/dev/null

# Each program its own folder and id; each event once, under its program's User-Agent.
ids=()
for app in com.example.mygame com.example.mygame.c com.tulvex.embedkit com.tulvex.embedkit.c; do
  [ -f "$work/xdg/$app/game_event_iid.dat" ] || fail "$app has no data folder of its own"
  ids+=("$(grep -aoE '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}' \
    "$work/xdg/$app/game_event_iid.dat")")
done
ids+=("$(grep -aoE '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}' \
  "$work/game/game_event_iid.dat")")
[ "$(printf '%s\n' "${ids[@]}" | sort -u | wc -l)" -eq 5 ] || fail "installation ids shared: ${ids[*]}"
query() { sqlite3 -separator ' ' "$work/events.db" "$1"; }
# Per program: how many events under its installation id, of which kinds, under which
# User-Agents (the advertising id answers at a frame of its own: the kinds are sorted).
query() { sqlite3 -separator ' ' "$work/events.db" "$1"; }
of_id() {
  echo "$(query "SELECT COUNT(*) FROM events WHERE installation_id = '$1'")" \
    "$(query "SELECT event_type FROM events WHERE installation_id = '$1' ORDER BY event_type" |
      paste -sd,)" \
    "$(query "SELECT DISTINCT h.user_agent FROM events e JOIN batch_headers h
      ON e.id BETWEEN h.first_event_id AND h.first_event_id + h.events - 1
      WHERE e.installation_id = '$1'" | paste -sd,)"
}
expect() { # id "count types user-agent"
  local got
  got=$(of_id "$1")
  [ "$got" = "$2" ] || fail "installation $1: expected $2; got $got"
}
expect "${ids[0]}" "3 advertising_id,app_ids,tutorial_done com.example.mygame-android-0.1.0"
expect "${ids[1]}" "3 advertising_id,app_ids,tutorial_done com.example.mygame.c-android-0.1.0"
expect "${ids[2]}" \
  "4 advertising_id,app_ids,embed_kit_hello,enter_menu com.tulvex.embedkit-android-1.0.0"
expect "${ids[3]}" "3 advertising_id,app_ids,embed_kit_c_hello com.tulvex.embedkit.c-android-1.0.0"
per_app=$(query "SELECT installation_id, COUNT(*) FROM events GROUP BY installation_id")
echo "$per_app"
game=$(of_id "${ids[4]}")
grep -qE "^[0-9]+ .*app_ids.* com.tulvex.fruitmerge-android-[0-9.]+$" <<<"$game" ||
  fail "the game's events are not under its own id and User-Agent: $game"
[ "$(wc -l <<<"$per_app")" -eq 5 ] || fail "events under other ids: $per_app"
[ "$(query "SELECT COUNT(*) - COUNT(DISTINCT raw) FROM events")" -eq 0 ] || fail "events stored twice"
query "SELECT value FROM events WHERE event_type = 'app_ids'" | grep -q '"bundle":"com.example.mygame"' ||
  fail "app_ids does not name the README's program"
echo "embedded kit: OK"
