#!/usr/bin/env bash
# The guard every test runs under: a test that writes into its HOME or data folder fails and is
# told what it left; one that keeps to the temporary folder passes; neither leaves its sandbox.
set -uo pipefail
guard="$(dirname "$0")/isolated-home.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

fail() { echo "FAIL: $*" >&2; exit 1; }

"$guard" sh -c 'mkdir -p "$XDG_DATA_HOME/fruitmerge" && echo x >"$XDG_DATA_HOME/fruitmerge/prefs.json"' \
  2>"$scratch/data.err" && fail "a write into the data folder passed"
grep -q "data/fruitmerge/prefs.json" "$scratch/data.err" || fail "not named: $(cat "$scratch/data.err")"

"$guard" sh -c 'echo x >"$HOME/.fruitmerge-note"' 2>"$scratch/home.err" &&
  fail "a write into HOME passed"
grep -q "home/.fruitmerge-note" "$scratch/home.err" || fail "not named: $(cat "$scratch/home.err")"

"$guard" sh -c 'exit 3' 2>/dev/null
[ $? -eq 3 ] || fail "the test's own status was lost"

"$guard" sh -c 'd=$(mktemp -d) && echo x >"$d/f" && rm -rf "$d" && echo x >"$XDG_CACHE_HOME/c"' ||
  fail "a test that kept to its temporary folders failed"

[ -z "$(ls "$scratch" | grep fruitmerge-test-home)" ] || fail "a sandbox was left behind"
echo "isolated home: OK"
