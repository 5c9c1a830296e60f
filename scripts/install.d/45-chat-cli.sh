#!/usr/bin/env bash
# Installs the pinned Claude Code CLI of the chat's end-to-end test (tests/chat/cli,
# package-lock.json, checksummed) with `npm ci`, install scripts off: the test runs the
# platform package's program directly. Idempotent: does nothing when the locked version is
# already there, so it also runs offline once installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(cd "$here/../../tests/chat/cli" && pwd)
if ! command -v npm >/dev/null 2>&1; then
    echo "warning: npm is missing; the chat's CLI test will install its client when it runs" >&2
    exit 0
fi
locked=$(node -p 'require(process.argv[1]).packages["node_modules/@anthropic-ai/claude-code"].version' \
    "$cli/package-lock.json")
installed=$(node -p 'try { require(process.argv[1]).version } catch { "" }' \
    "$cli/node_modules/@anthropic-ai/claude-code/package.json")
if [ "$locked" = "$installed" ]; then
    exit 0
fi
(cd "$cli" && npm ci --ignore-scripts --no-audit --no-fund)
