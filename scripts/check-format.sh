#!/usr/bin/env bash
# Checks that the C and C++ lines changed since the merge base with main follow .clang-format.
# Only the changed lines are looked at, so older drift does not fail an unrelated change; fix them
# with `git clang-format $(git merge-base HEAD main)`.
#   check-format.sh [BASE]   (default: the merge base of HEAD with main, else with origin/main)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v git-clang-format >/dev/null 2>&1; then
  echo "check-format: git-clang-format is missing (scripts/setup.sh test installs clang-format)" >&2
  exit 1
fi
base=${1:-}
if [ -z "$base" ]; then
  for ref in main origin/main; do
    if git rev-parse --verify -q "$ref^{commit}" >/dev/null; then
      base=$(git merge-base HEAD "$ref")
      break
    fi
  done
fi
if [ -z "$base" ]; then
  echo "check-format: no main branch to compare with; give the base commit" >&2
  exit 1
fi
out=$(git clang-format --diff --extensions c,cc,cpp,h,hpp "$base" 2>&1) || true
case "$out" in
  "" | "no modified files to format" | "clang-format did not modify any files")
    echo "check-format: the lines changed since $(git rev-parse --short "$base") follow .clang-format"
    ;;
  *)
    echo "check-format: these changed lines do not follow .clang-format" \
      "(git clang-format $(git rev-parse --short "$base") fixes them):" >&2
    printf '%s\n' "$out" >&2
    exit 1
    ;;
esac
