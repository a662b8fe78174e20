# Shared by the install checks: a scratch folder removed at exit, and a local collector.
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/fruitmerge-install-XXXXXX")
collector_pid=""
cleanup() {
  if [ -n "$collector_pid" ]; then kill "$collector_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts the collector on a free port, stopping by itself after two minutes; sets $port.
start_collector() {
  "$1" --port 0 --db "$work/events.db" --max-seconds 120 >"$work/collector.out" 2>&1 &
  collector_pid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/collector.out")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  fail "the collector did not start: $(cat "$work/collector.out")"
}

# Stops the collector and prints what it received.
stop_collector() {
  kill -TERM "$collector_pid"
  wait "$collector_pid" || true
  collector_pid=""
  cat "$work/collector.out"
}

# Points the kit settings file $1 at the collector.
point_at_collector() {
  sed -i "s|http://127.0.0.1:[0-9]*/ev|http://127.0.0.1:$port/ev|g" "$1"
  grep -q "127.0.0.1:$port/ev" "$1" || fail "$1 names no local endpoint"
}

# Runs a command with the folder $1 hidden under an empty one, in a mount namespace of its own.
without_folder() {
  local hidden=$1
  shift
  mkdir -p "$work/empty"
  local ns=(unshare --mount)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --mount)
  "${ns[@]}" bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$work/empty" "$hidden" "$@"
}
