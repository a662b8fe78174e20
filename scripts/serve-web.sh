#!/usr/bin/env bash
# Serves build/web to browsers: on 127.0.0.1 unless another address is given, e.g. 0.0.0.0 for a
# phone on the same network.   scripts/serve-web.sh [address] [port]
set -euo pipefail
cd "$(dirname "$0")/.."
address=${1:-127.0.0.1}
port=${2:-8080}
if [ "$address" != 127.0.0.1 ] && [ "$address" != localhost ] && [ "$address" != ::1 ]; then
  echo "serve-web: serving on $address: other machines can open the game" >&2
fi
exec node web/serve.mjs build/web "$address" "$port"
