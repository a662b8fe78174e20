#!/usr/bin/env bash
# Serves build/web to browsers: on 127.0.0.1 unless another address is given, e.g. 0.0.0.0 for a
# phone on the same network.   scripts/serve-web.sh [address] [port]
#   WEB_HTTPS=1      serve HTTPS with a certificate made for this machine (scripts/serve-web-cert.sh;
#                    kept in $FRUITMERGE_WEB_TLS, default ~/.local/share/fruitmerge/serve-web-tls)
#   WEB_COLLECTOR=U  pass the page's posts to /ev on to the collector at U (http://127.0.0.1:PORT/ev)
#                    and have the page post there, to its own origin; with WEB_HTTPS the default
#                    is the collector the kit's settings name (scripts/collector.sh starts it);
#                    WEB_COLLECTOR=none passes nothing on
set -euo pipefail
cd "$(dirname "$0")/.."
address=${1:-127.0.0.1}
port=${2:-8080}
https=${WEB_HTTPS:-}
collector=${WEB_COLLECTOR:-}
if [ "$address" != 127.0.0.1 ] && [ "$address" != localhost ] && [ "$address" != ::1 ]; then
  echo "serve-web: serving on $address: other machines can open the game" >&2
fi
args=(web/serve.mjs build/web "$address" "$port")
scheme=http
if [ -n "$https" ] && [ "$https" != 0 ]; then
  scheme=https
  tls=${FRUITMERGE_WEB_TLS:-${XDG_DATA_HOME:-$HOME/.local/share}/fruitmerge/serve-web-tls}
  # The certificate names the address served on, or every address of this machine for 0.0.0.0.
  names=("$address")
  if [ "$address" = 0.0.0.0 ] || [ "$address" = :: ]; then
    read -ra names <<<"$(hostname -I 2>/dev/null || true)"
  fi
  names+=("$(hostname)" "$(hostname).local")
  bash scripts/serve-web-cert.sh "$tls" "${names[@]}"
  args+=(--tls "$tls")
  [ -n "$collector" ] || collector=$(sed -n 's/.*"EndPointUrlForDevelopment" *: *"\([^"]*\)".*/\1/p' \
    assets/Resources/TulvexEventSettingsPrototype.json)
  fingerprint=$(openssl x509 -in "$tls/ca.pem" -noout -fingerprint -sha256 | cut -d= -f2)
  echo "serve-web: the phone trusts $tls/ca.pem once (README: \"On a phone\"); it is served as" \
    "/fruitmerge-ca.crt, SHA-256 $fingerprint" >&2
fi
if [ -n "$collector" ] && [ "$collector" != none ]; then args+=(--collector "$collector"); fi
exec node "${args[@]}"
