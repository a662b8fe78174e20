#!/usr/bin/env bash
# Runs the dashboard's browser test (dashboard.test.js) with its arguments. Installs the pinned
# puppeteer-core from the lock file only when node_modules is missing or does not match it, so a
# second run needs no network. Needs Debian's chromium and node (scripts/setup.sh installs both).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in node npm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "browser test: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[[ -x "${CHROMIUM:-/usr/bin/chromium}" ]] || { echo "browser test: no chromium (run scripts/setup.sh)" >&2; exit 1; }
if ! (cd "$here" && npm ls --silent >/dev/null 2>&1); then
  echo "browser test: installing puppeteer-core" >&2
  # The system's chromium is used: no browser is downloaded.
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
fi
exec node "$here/dashboard.test.js" "$@"
