#!/usr/bin/env bash
# Makes the certificates `make serve-web` serves HTTPS with: a certificate authority of this
# machine's own (ca.pem, the one a phone is told to trust) and, signed by it, the server's
# certificate for the addresses given (server.pem, server-key.pem). The authority is limited by
# name constraints to private and loopback addresses, this machine's host name and names under
# .local, so a phone that trusts it trusts nothing on the internet. Both are kept and reused; the
# server's is made again when an address is missing from it or it expires within a month.
#   scripts/serve-web-cert.sh DIR ADDRESS...      (IP addresses or host names)
set -euo pipefail
dir=$1
shift
[ $# -gt 0 ] || { echo "usage: scripts/serve-web-cert.sh DIR ADDRESS..." >&2; exit 2; }
mkdir -p "$dir"
chmod 700 "$dir"
umask 077
host=$(hostname)

if [ ! -s "$dir/ca.pem" ] || [ ! -s "$dir/ca-key.pem" ] ||
    ! openssl x509 -in "$dir/ca.pem" -noout -checkend $((86400 * 60)) >/dev/null; then
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -keyout "$dir/ca-key.pem" -out "$dir/ca.pem" -subj "/CN=fruitmerge serve-web on $host" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;IP:10.0.0.0/255.0.0.0,permitted;IP:172.16.0.0/255.240.0.0,permitted;IP:192.168.0.0/255.255.0.0,permitted;IP:127.0.0.0/255.0.0.0,permitted;IP:169.254.0.0/255.255.0.0,permitted;IP:fc00::/fe00::,permitted;IP:fe80::/ffc0::,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,permitted;DNS:local,permitted;DNS:localhost,permitted;DNS:$host" \
    2>/dev/null
  rm -f "$dir/server.pem"
fi

# Only what the authority may vouch for: a name outside its constraints would make browsers refuse
# the whole certificate.
names=()
for a in "$@" 127.0.0.1 localhost; do
  if [[ $a =~ ^[0-9.]+$ ]]; then
    if [[ $a =~ ^(10|127)\. || $a =~ ^192\.168\. || $a =~ ^172\.(1[6-9]|2[0-9]|3[01])\. || $a =~ ^169\.254\. ]]; then
      names+=("IP:$a")
    else
      echo "serve-web: $a is not a private address; the certificate leaves it out" >&2
    fi
  elif [[ $a == *:* ]]; then
    a=${a,,}
    if [[ $a == ::1 || $a =~ ^f[cd] || $a =~ ^fe[89ab] ]]; then
      names+=("IP:$a")
    else
      echo "serve-web: $a is not a private address; the certificate leaves it out" >&2
    fi
  elif [[ $a == localhost || $a == "$host" || $a == *.local ]]; then
    names+=("DNS:$a")
  else
    echo "serve-web: the certificate leaves out $a (only this machine's name and names under .local)" >&2
  fi
done
san=$(printf '%s\n' "${names[@]}" | sort -u | paste -sd, -)
have=""
if [ -s "$dir/server.pem" ] && openssl x509 -in "$dir/server.pem" -noout -checkend $((86400 * 30)) >/dev/null; then
  have=$(openssl x509 -in "$dir/server.pem" -noout -ext subjectAltName 2>/dev/null | tail -n +2 |
    tr -d ' ' | tr ',' '\n' | sed 's/^IPAddress:/IP:/' | sort -u | paste -sd, -)
fi
if [ "$have" != "$san" ]; then
  # Browsers take a server certificate of at most 398 days.
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/server-key.pem" -out "$dir/server.csr" -subj "/O=fruitmerge serve-web" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$san" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca-key.pem" \
    -CAcreateserial -days 397 -sha256 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
  rm -f "$dir/server.csr" "$dir/server.ext"
fi
chmod 644 "$dir/ca.pem" "$dir/server.pem"
