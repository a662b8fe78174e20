#!/usr/bin/env bash
# The kit's layers, as the compiler sees them: each file of the kit is preprocessed with only the
# files of its own layer and of the layers it may include in reach (staged at their paths from
# the root), with the kit's other include folders (the runtime, the system). A file that needs a
# header of a layer above it names a file that is not there. A probe shows that this bites.
#   kit-layers-compile-test.sh SOURCE_DIR CXX FLAGS_DIR
set -uo pipefail
source=$1 cxx=$2 flags_dir=$3
check=$source/scripts/check-kit-layers.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-layers-cc-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The kit's include folders less its own staged folder, which holds every layer.
others=()
while IFS= read -r dir; do
  [ -n "$dir" ] && [ "${dir%/include/tulvex}" = "$dir" ] && others+=("-I$dir")
done <"$flags_dir/tulvex.includes"

declare -A may filesOf
names=()
while IFS= read -r line; do
  names+=("${line%%:*}")
  may[${line%%:*}]="${line#*: }"
done < <(bash "$check" --layers)
while read -r layer file; do
  filesOf[$layer]+="$file "
done < <(bash "$check" --files "$source" | grep -v '^check-kit-layers:')
[ ${#filesOf[@]} -ge 8 ] || fail "the check puts the kit's files in ${#filesOf[@]} layers"

stage() { # stage LAYER DIR: the layer's files and those of the layers it may include
  local layer=$1 dir=$2 l f
  for l in "$layer" ${may[$layer]}; do
    for f in ${filesOf[$l]:-}; do
      mkdir -p "$dir/$(dirname "$f")"
      ln -s "$source/$f" "$dir/$f"
    done
  done
}

preprocess() { "$cxx" -std=c++20 -E -P "-I$1" "${others[@]}" "$2" -o /dev/null 2>"$work/err"; }

failures=0 files=0
for layer in "${names[@]}"; do
  [ -n "${filesOf[$layer]:-}" ] || continue
  dir=$work/$(echo "$layer" | tr / _)
  stage "$layer" "$dir"
  for f in ${filesOf[$layer]}; do
    files=$((files + 1))
    if ! preprocess "$dir" "$dir/$f"; then
      echo "FAIL $f ($layer) needs what its layer may not include: $(grep -m1 -i error "$work/err")"
      failures=$((failures + 1))
    fi
  done
  echo "ok   $layer: its files preprocess with only ${may[$layer]:-themselves} beside them"
done

# The probe: a record file that reaches the front door is refused by the compiler here.
dir=$work/probe
stage GameEvent/Record "$dir"
printf '#include "Tulvex/Tulvex.h"\n' >"$dir/Tulvex/GameEvent/Record/Probe.cpp"
[ -f "$source/Tulvex/Tulvex.h" ] || fail "the probe header Tulvex/Tulvex.h is not in the tree"
if preprocess "$dir" "$dir/Tulvex/GameEvent/Record/Probe.cpp"; then
  echo "FAIL a record file that includes the front door was let through"
  failures=$((failures + 1))
else
  echo "ok   a record file that includes the front door is refused: $(grep -m1 -i error "$work/err")"
fi
echo "$files files preprocessed, $failures failures"
[ "$failures" -eq 0 ]
