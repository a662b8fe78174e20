#!/usr/bin/env bash
# Runs the physics pile on the JavaScript engines (matter-js, planck with bare Box2D's bullet rule
# and without bullets) and prints one JSON line per run. With a file as argument, the lines are
# also written to it; with --install, it only installs what the runs need (PilePeersBench runs
# them itself, between its bare Box2D runs). Installs Node.js when missing, and the pinned packages
# only when node_modules is missing or does not match the lock file, so a second run needs no
# network.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-}"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "bench/peers: installing nodejs and npm" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends nodejs npm >&2
fi

cd "$here"
if ! npm ls --silent >/dev/null 2>&1; then
  echo "bench/peers: installing matter-js and planck" >&2
  npm ci --no-audit --no-fund --loglevel=error >&2
fi

if [[ "$out" == "--install" ]]; then
  exit 0
fi
if [[ -n "$out" ]]; then
  mkdir -p "$(dirname "$out")"
  : >"$out"
fi
status=0
for run in "pile-matter.js" "pile-planck.js" "pile-planck.js --no-bullets"; do
  # shellcheck disable=SC2086 # the script and its flags, split on purpose
  if line="$(node $run)"; then
    echo "$line"
    if [[ -n "$out" ]]; then echo "$line" >>"$out"; fi
  else
    echo "bench/peers: $run failed" >&2
    status=1
  fi
done
exit "$status"
