#!/usr/bin/env bash
# Plays headless autoplay rounds with a trace each and measures them with fruit-trace-report.py.
# usage: tools/trace/measure-rounds.sh [-b FRUITMERGE] [-j JOBS] [-o DIR] [-w N] [-s NAME=VALUE]... FIRST_SEED LAST_SEED
# Each seed plays one round in which the bot waits for the pile to rest after every Nth drop
# (-w, 10 by default; 1 lets every drop settle, as a careful player does);
# its trace is measured and deleted (a round's trace is about 100 MB), its summary kept in DIR.
# -s changes a game value for every round (as --set does), to measure a setting against another.
# The last lines printed are the summary of all seeds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$here/../../build/default/fruitmerge"
jobs=4
wait_every=10
out=""
sets=""
while getopts "b:j:o:s:w:" opt; do
  case "$opt" in
    b) bin="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    o) out="$OPTARG" ;;
    s) sets="$sets --set $OPTARG" ;;
    w) wait_every="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-b FRUITMERGE] [-j JOBS] [-o DIR] [-w N] [-s NAME=VALUE]... FIRST_SEED LAST_SEED" >&2; exit 2; }
[ -n "$out" ] || out="$(mktemp -d)"
mkdir -p "$out"
export bin out here sets wait_every
one() {
  local seed="$1" dir
  dir="$(mktemp -d)"
  # A round that never ends (a fault) would fill the disk with its trace: stop it.
  HOME="$dir" XDG_DATA_HOME="$dir" timeout 1200 "$bin" --headless --offline --autoplay --rounds 1 \
    --autoplay-wait-every "$wait_every" --seed "$seed" --data-dir "$dir/data" \
    --trace "$dir/trace.jsonl" $sets >"$out/round-$seed.txt" 2>&1 || true
  python3 "$here/fruit-trace-report.py" --json "$dir/trace.jsonl" >"$out/summary-$seed.json"
  rm -rf "$dir"
}
export -f one
# Each job runs the game, then the measuring script: never more than JOBS processes at once.
seq "$1" "$2" | xargs -P "$jobs" -I{} bash -c 'one {}'
python3 "$here/fruit-trace-report.py" --combine "$out"/summary-*.json
