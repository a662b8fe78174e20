#!/usr/bin/env bash
# Refuses an #include that climbs out of a folder with "..": the compiler resolves such a path
# from the including file's own folder, past the include folders that keep each library to what
# it may see. Include by the path from the tree's root instead ("platform/engine/Engine.h").
#   check-includes.sh [ROOT]   (default: the tree this script is in)
set -uo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root" || exit 2
folders=()
for dir in platform Tulvex game scenes app tools bench tests examples web; do
  [ -d "$dir" ] && folders+=("$dir")
done
[ ${#folders[@]} -gt 0 ] || { echo "check-includes: no source folders in $root" >&2; exit 2; }
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
  --exclude-dir=node_modules '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\./' \
  "${folders[@]}")
if [ -n "$found" ]; then
  echo "check-includes: these includes climb out with ../ (include by the path from the root):" >&2
  printf '%s\n' "$found" | sed 's/^/  /' >&2
  exit 1
fi
echo "check-includes: no include climbs out with ../"
