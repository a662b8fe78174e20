#!/usr/bin/env bash
# Refuses an #include between the kit's folders that runs against its layers. The kit is one
# library, so the include folders cannot keep its parts apart; this table does. Each line is a
# layer and the layers it may include besides itself: the event record at the bottom, storage
# and statistics on it, delivery on those, the sender over them, the typed events and the
# application graph on the sender, the front door on all of that, the demos on top.
#   check-kit-layers.sh [ROOT]     checks the tree (default: the tree this script is in)
#   check-kit-layers.sh --layers   prints "layer: what it may include", one line each
#   check-kit-layers.sh --edges [ROOT]   prints "layer -> layer" for each pair the tree's
#                                        includes join, then checks as above
#   check-kit-layers.sh --files [ROOT]   prints "layer path" for each file of the kit
set -uo pipefail

# Layer names are folders under Tulvex/; "Kit" also holds the headers at Tulvex/'s root.
layers=(
  "Core:"
  "GameEvent/Record:"
  "GameEvent/Storage:Core GameEvent/Record"
  "GameEvent/Statistics:Core GameEvent/Record"
  "GameEvent/Delivery:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics"
  "GameEvent/Sender:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics GameEvent/Delivery"
  "GameEvent/Catalogue:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics GameEvent/Delivery GameEvent/Sender"
  "GameEvent/FrameRate:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics GameEvent/Delivery GameEvent/Sender GameEvent/Catalogue"
  "Kit:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics GameEvent/Delivery GameEvent/Sender GameEvent/Catalogue GameEvent/FrameRate"
  "Demo:Core GameEvent/Record GameEvent/Storage GameEvent/Statistics GameEvent/Delivery GameEvent/Sender GameEvent/Catalogue GameEvent/FrameRate Kit"
)

if [ "${1:-}" = --layers ]; then
  printf '%s\n' "${layers[@]}" | sed 's/:/: /'
  exit 0
fi

# Sets `layer` to the layer of a path under Tulvex/ (without the "Tulvex/"); empty when none.
layer_of() {
  layer=
  case $1 in
  Core/Demo/* | GameEvent/Demo/*) layer=Demo ;;
  Core/*) layer=Core ;;
  GameEvent/*/*)
    local rest=${1#GameEvent/}
    layer=GameEvent/${rest%%/*}
    ;;
  Kit/*) layer=Kit ;;
  */*) ;;
  *.h) layer=Kit ;;
  esac
}

allowed() { # allowed FROM TO
  [ "$1" = "$2" ] && return 0
  local entry
  for entry in "${layers[@]}"; do
    if [ "${entry%%:*}" = "$1" ]; then
      case " ${entry#*:} " in *" $2 "*) return 0 ;; esac
      return 1
    fi
  done
  return 1
}

known() {
  local entry
  for entry in "${layers[@]}"; do [ "${entry%%:*}" = "$1" ] && return 0; done
  return 1
}

edges=false files=false
case ${1:-} in
--edges) edges=true && shift ;;
--files) files=true && shift ;;
esac
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root" || exit 2
[ -d Tulvex ] || { echo "check-kit-layers: no Tulvex folder in $root" >&2; exit 2; }
bad=()
declare -A joined=()
while IFS= read -r file; do
  layer_of "${file#Tulvex/}"
  if [ -z "$layer" ] || ! known "$layer"; then
    bad+=("$file: in no layer of the kit (add its folder to scripts/check-kit-layers.sh)")
  elif $files; then
    echo "$layer $file"
  fi
done < <(find Tulvex -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
while IFS=: read -r file line header; do
  layer_of "${file#Tulvex/}"
  from=$layer
  [ -n "$from" ] || continue # said above
  layer_of "${header#Tulvex/}"
  [ -n "$layer" ] && [ "$layer" != "$from" ] && joined["$from -> $layer"]=1
  [ -z "$layer" ] || allowed "$from" "$layer" ||
    bad+=("$file:$line: $from includes $header ($layer)")
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]Tulvex/' Tulvex |
  sed -E 's@^([^:]*):([0-9]+):[^"<]*["<]([^">]*)[">].*@\1:\2:\3@' | sort)

if $edges && [ ${#joined[@]} -gt 0 ]; then printf '%s\n' "${!joined[@]}" | sort; fi
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-kit-layers: these includes run against the kit's layers:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-kit-layers: every include between the kit's folders runs down"
