#!/usr/bin/env bash
# Runs one test command with a HOME and XDG folders of its own, made for it and removed after it,
# so that no test can reach the files of the user who runs the suite. The test fails when it left
# anything in its home or data folder: tests keep what they write in their own temporary folders.
# Library caches (fontconfig, Mesa) go to a cache folder that is not checked.
set -uo pipefail
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/fruitmerge-test-home-XXXXXX") || exit 1
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/data" "$sandbox/config" "$sandbox/cache"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config"
export XDG_CACHE_HOME="$sandbox/cache"
"$@"
status=$?
left=$(cd "$sandbox" && find home data config -mindepth 1 | sort)
if [ -n "$left" ]; then
  echo "isolated-home: the test wrote outside its temporary folders:" >&2
  printf '%s\n' "$left" | sed 's/^/  /' >&2
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"
