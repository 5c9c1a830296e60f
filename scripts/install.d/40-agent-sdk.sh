#!/usr/bin/env bash
# Installs the pinned MCP SDK client of the agent server's end-to-end test
# (tests/agent/sdk, package-lock.json) with `npm ci`. Idempotent: does nothing when the locked
# version is already there, so it also runs offline once installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sdk=$(cd "$here/../../tests/agent/sdk" && pwd)
if ! command -v npm >/dev/null 2>&1; then
    echo "warning: npm is missing; the agent SDK test will install its client when it runs" >&2
    exit 0
fi
locked=$(node -p 'require(process.argv[1]).packages["node_modules/@modelcontextprotocol/sdk"].version' \
    "$sdk/package-lock.json")
installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
    "$sdk/node_modules/@modelcontextprotocol/sdk/package.json")
if [ "$locked" = "$installed" ]; then
    exit 0
fi
(cd "$sdk" && npm ci --ignore-scripts --no-audit --no-fund)
