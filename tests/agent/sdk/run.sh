#!/usr/bin/env bash
# Runs the SDK end-to-end test against the given kestrova program. Skips (status 77) only when
# node is missing; installs the pinned client from package-lock.json when it is not there yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
    echo "skipped: node is not installed (scripts/install-deps installs it)"
    exit 77
fi
if [ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]; then
    (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund)
fi
exec node "$here/e2e.mjs" "$1"
