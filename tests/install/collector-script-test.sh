#!/usr/bin/env bash
# `make collector` (scripts/collector.sh) listens where the kit settings point: here a settings
# file of the test's own, on a free port, so that a collector the user runs is left alone.
#   collector-script-test.sh BUILD_DIR SOURCE_DIR COLLECTOR
build=$1 source=$2 collector=$3
. "$(dirname "$0")/common.sh"

# A free port: the one a collector just picked and gave back.
start_collector "$collector"
stop_collector >/dev/null
# The committed file, copied, is pointed at it.
cp "$source/assets/Resources/TulvexEventSettingsPrototype.json" "$work/settings.json"
point_at_collector "$work/settings.json"
FRUITMERGE_SETTINGS=$work/settings.json FRUITMERGE_COLLECTOR=$collector \
  FRUITMERGE_COLLECTOR_DB=$work/script/events.db \
  bash "$source/scripts/collector.sh" --max-seconds 1 >"$work/script.out" 2>&1 ||
  fail "collector.sh: $(cat "$work/script.out")"
cat "$work/script.out"
grep -q "^listening on 127.0.0.1:$port\$" "$work/script.out" || fail "not on port $port"
[ -f "$work/script/events.db" ] || fail "no store where the script says"

# A settings file that points elsewhere is refused with the reason.
sed 's|http://127.0.0.1:[0-9]*/ev|https://events.example.com/ev|' "$work/settings.json" >"$work/remote.json"
if FRUITMERGE_SETTINGS=$work/remote.json FRUITMERGE_COLLECTOR=$collector \
  bash "$source/scripts/collector.sh" --max-seconds 1 >"$work/remote.out" 2>&1; then
  fail "a remote endpoint was not refused"
fi
grep -q "not at a local collector" "$work/remote.out" || fail "$(cat "$work/remote.out")"
echo "collector script: OK"
