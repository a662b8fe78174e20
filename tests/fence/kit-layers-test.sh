#!/usr/bin/env bash
# The kit's layers, probed: for every pair of the kit's folders, a file in one includes a header
# of the other in a copy of the kit, and scripts/check-kit-layers.sh must refuse it when the
# include runs up (or sideways between storage and statistics) and let it through when it runs
# down. The compiler alone would take either, the kit being one library. Then a file in a folder
# of no layer is refused, and the real tree passes.
#   kit-layers-test.sh SOURCE_DIR
set -uo pipefail
source=$1
check=$source/scripts/check-kit-layers.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-layers-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One header of each layer, and the folder its probe file goes in.
declare -A header=(
  [Core]=Tulvex/Core/Precondition.h
  [GameEvent/Record]=Tulvex/GameEvent/Record/Event.h
  [GameEvent/Storage]=Tulvex/GameEvent/Storage/GameEventStorage.h
  [GameEvent/Statistics]=Tulvex/GameEvent/Statistics/ProtoDataManager.h
  [GameEvent/Delivery]=Tulvex/GameEvent/Delivery/EventOutbox.h
  [GameEvent/Sender]=Tulvex/GameEvent/Sender/GameEventSender.h
  [GameEvent/Catalogue]=Tulvex/GameEvent/Catalogue/AdsEventStrategy.h
  [GameEvent/FrameRate]=Tulvex/GameEvent/FrameRate/ApplicationGraph.h
  [Kit]=Tulvex/Tulvex.h
  [Demo]=Tulvex/Core/Demo/MainDemoSceen.h
)
declare -A folder=([Kit]=Tulvex/Kit [Demo]=Tulvex/GameEvent/Demo)

names=()
declare -A may
while IFS= read -r line; do
  name=${line%%:*}
  names+=("$name")
  may[$name]=" ${line#*: } "
done < <(bash "$check" --layers)
[ ${#names[@]} -ge 8 ] || fail "the check lists ${#names[@]} layers"

cp -r "$source/Tulvex" "$work/Tulvex"
failures=0 refused=0 passed=0
for from in "${names[@]}"; do
  [ -n "${header[$from]:-}" ] || fail "no probe header for the layer $from"
  dir=${folder[$from]:-Tulvex/$from}
  for to in "${names[@]}"; do
    [ "$from" = "$to" ] && continue
    target=${header[$to]}
    [ -f "$source/$target" ] || fail "the probe header $target is not in the tree"
    probe=$dir/LayerProbe.cpp
    # Every other probe in the angle-bracket form, which reaches the same header.
    if (((refused + passed + failures) % 2)); then
      printf '#include <string>\n#include <%s>\n' "$target" >"$work/$probe"
    else
      printf '#include <string>\n#include "%s"\n' "$target" >"$work/$probe"
    fi
    if [[ ${may[$from]} == *" $to "* ]]; then expected=passes; else expected=refused; fi
    if bash "$check" "$work" >/dev/null 2>"$work/err"; then got=passes; else got=refused; fi
    if [ "$got" = refused ] && ! grep -q "$probe:2: $from includes $target" "$work/err"; then
      got="refused for another reason: $(cat "$work/err")"
    fi
    if [ "$got" = "$expected" ]; then
      echo "ok   $from -> $to: $expected"
      [ "$got" = refused ] && refused=$((refused + 1)) || passed=$((passed + 1))
    else
      echo "FAIL $from -> $to: expected $expected, $got"
      failures=$((failures + 1))
    fi
    rm -f "$work/$probe"
  done
done

mkdir -p "$work/Tulvex/GameEvent/Elsewhere"
printf '#include "Tulvex/GameEvent/Record/Event.h"\n' >"$work/Tulvex/GameEvent/Elsewhere/Stray.cpp"
if bash "$check" "$work" >/dev/null 2>"$work/err" ||
  ! grep -q 'Elsewhere/Stray.cpp: in no layer' "$work/err"; then
  echo "FAIL a file in a folder of no layer is let through"
  failures=$((failures + 1))
else
  echo "ok   a file in a folder of no layer is refused"
fi

bash "$check" "$source" || { echo "FAIL the tree has an include that runs up"; failures=$((failures + 1)); }
echo "$refused wrong-way includes refused, $passed right-way ones let through, $failures failures"
[ "$failures" -eq 0 ]
