#!/usr/bin/env bash
# The game installed into a temporary prefix, the prefix moved, the source tree hidden: the
# installed program plays a headless round on the installed assets (their kit settings, pointed at
# a local collector here, are the ones it delivers by). The desktop entry and the metainfo pass the
# Debian tools, and the icons are there in every size.
#   install-game-test.sh BUILD_DIR SOURCE_DIR COLLECTOR
build=$1 source=$2 collector=$3
. "$(dirname "$0")/common.sh"

cmake --install "$build" --prefix "$work/prefix" --component game >"$work/install.out"
mv "$work/prefix" "$work/moved"
prefix=$work/moved
app_id=com.tulvex.fruitmerge

[ -x "$prefix/bin/fruitmerge" ] || fail "no bin/fruitmerge"
[ -d "$prefix/share/fruitmerge/Resources/Fruits" ] || fail "no assets under share/fruitmerge"
[ ! -e "$prefix/include" ] || fail "the game component carries the kit's headers"
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "metainfo"
for size in 16 24 32 48 64 128 192 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || fail "no $icon"
  # A PNG: its signature, then the width and height in the header chunk.
  header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  [ "${header:0:16}" = "89504e470d0a1a0a" ] || fail "$icon is not a PNG"
  [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] ||
    fail "$icon is not ${size}x${size}"
done

start_collector "$collector"
point_at_collector "$prefix/share/fruitmerge/Resources/TulvexEventSettingsPrototype.json"
without_folder "$source" bash -c '[ ! -e "$1/assets" ] && exec "$2/bin/fruitmerge" --headless \
  --autoplay --rounds 1 --seed 5 --data-dir "$3"' _ "$source" "$prefix" "$work/data" \
  >"$work/game.out" 2>"$work/game.err" || fail "the installed game failed: $(cat "$work/game.err")"
cat "$work/game.out"
grep -q "^autoplay summary: 1 rounds" "$work/game.out" || fail "no round played"
received=$(stop_collector)
echo "$received"
grep -q "^batch of [0-9]* events*: " <<<"$received" || fail "no events reached the collector"
[ -s "$work/data/fruitmerge.log" ] || fail "no log file in the data folder"
# The installed inspector reads the data folder's files.
"$prefix/bin/fruitmerge-inspect" "$work/data/game_event_iid.dat" >"$work/inspect.out" ||
  fail "the installed inspector failed"
grep -q '"file": "installation id"' "$work/inspect.out" || fail "inspector: $(cat "$work/inspect.out")"
[ -f "$prefix/share/man/man6/fruitmerge.6.gz" ] || fail "no manual page"
# The balance tool finds the installed game and trace report beside it, without the source tree.
without_folder "$source" bash -c '[ ! -e "$1/tools" ] && cd "$3" && exec "$2/bin/fruitmerge-balance" \
  --rounds 2 --jobs 2 --round-seconds 5 --out balance' _ "$source" "$prefix" "$work" \
  >"$work/balance.out" 2>"$work/balance.err" ||
  fail "the installed balance tool failed: $(cat "$work/balance.err")"
[ "$(wc -l <"$work/balance/rounds.csv")" -eq 3 ] || fail "the balance tool wrote no two rounds"
grep -q "Chart.js v" "$work/balance/report.html" || fail "the balance report has no charts"
echo "installed game: OK"
