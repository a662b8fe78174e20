#!/usr/bin/env bash
# Probes the include fence: each probe compiles (preprocesses) one file that includes one header
# with the include folders the build gives one library, and checks that the header is found or
# refused as expected. Prints one line per probe.
#   include-fence-test.sh CXX FLAGS_DIR LIBRARY:HEADER:EXPECTED...
set -uo pipefail
cxx=$1 flags_dir=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/fence-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0 refused=0 found=0
for probe in "$@"; do
  IFS=: read -r lib header expected <<<"$probe"
  includes=$flags_dir/$lib.includes
  [ -s "$includes" ] || { echo "FAIL $lib: no include folders in $includes"; failures=$((failures + 1)); continue; }
  args=()
  while IFS= read -r dir; do [ -n "$dir" ] && args+=("-I$dir"); done <"$includes"
  printf '#include "%s"\n' "$header" >"$work/probe.cpp"
  if "$cxx" -std=c++20 -E -P "${args[@]}" "$work/probe.cpp" -o /dev/null 2>"$work/err"; then
    got=found
  elif grep -qF "$header: No such file or directory" "$work/err"; then
    got=refused
  else
    echo "FAIL $lib including $header: neither found nor refused cleanly:"
    sed 's/^/    /' "$work/err" | head -5
    failures=$((failures + 1))
    continue
  fi
  if [ "$got" = "$expected" ]; then
    printf 'ok   %-15s %-48s %s\n' "$lib" "$header" "$got"
  else
    printf 'FAIL %-15s %-48s %s, should be %s\n' "$lib" "$header" "$got" "$expected"
    failures=$((failures + 1))
  fi
  [ "$got" = refused ] && refused=$((refused + 1)) || found=$((found + 1))
done
echo "include fence: $refused refused, $found found, $failures wrong"
[ "$failures" -eq 0 ]
