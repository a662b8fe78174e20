#!/usr/bin/env bash
# Starts the local event collector on the port the committed kit settings point at, so that a
# game or embed-kit run from this tree delivers to it. Events land in build/collector/events.db;
# each batch received prints a line. Ctrl-C stops it.
#   scripts/collector.sh [more fruitmerge-collector options]
set -euo pipefail
cd "$(dirname "$0")/.."
settings=${FRUITMERGE_SETTINGS:-assets/Resources/TulvexEventSettingsPrototype.json}
collector=${FRUITMERGE_COLLECTOR:-build/default/tools/collector/fruitmerge-collector}
db=${FRUITMERGE_COLLECTOR_DB:-build/collector/events.db}
url=$(sed -n 's/.*"EndPointUrlForDevelopment" *: *"\([^"]*\)".*/\1/p' "$settings")
case "$url" in
  http://127.0.0.1:*/ev) port=${url#http://127.0.0.1:}; port=${port%/ev} ;;
  *) echo "collector: $settings points at $url, not at a local collector" >&2; exit 1 ;;
esac
mkdir -p "$(dirname "$db")"
echo "collector: $url, events stored in $db"
exec "$collector" --port "$port" --db "$db" "$@"
