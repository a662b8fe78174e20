#!/usr/bin/env bash
# An include that climbs out with ../ passes the include folders (the compiler looks beside the
# including file first), so the fence needs scripts/check-includes.sh. Shown on a probe: a runtime
# file reaching into the game this way compiles, and the check refuses it; the real tree passes.
#   climbing-include-test.sh SOURCE_DIR CXX FLAGS_DIR
set -uo pipefail
source=$1 cxx=$2 flags_dir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/climb-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/tree/platform/engine"
ln -s "$source/game" "$work/tree/game"
printf '#include "../../game/GFMarge.h"\n' >"$work/tree/platform/engine/Probe.cpp"
args=()
while IFS= read -r dir; do [ -n "$dir" ] && args+=("-I$dir"); done <"$flags_dir/platform.includes"
"$cxx" -std=c++20 -E -P "${args[@]}" "$work/tree/platform/engine/Probe.cpp" -o /dev/null 2>"$work/err" ||
  fail "the probe did not compile, so it shows nothing: $(cat "$work/err")"
echo "ok   the compiler lets platform/engine/Probe.cpp include ../../game/GFMarge.h"
if bash "$source/scripts/check-includes.sh" "$work/tree" 2>"$work/check.err"; then
  fail "check-includes.sh let the climbing include through"
fi
grep -q 'platform/engine/Probe.cpp:1:' "$work/check.err" || fail "the refusal names no line: $(cat "$work/check.err")"
echo "ok   check-includes.sh refuses it: $(sed -n 2p "$work/check.err")"
bash "$source/scripts/check-includes.sh" "$source" || fail "the tree has climbing includes"
