#!/usr/bin/env bash
# Installs the pinned MCP SDK client of the agent server's end-to-end test
# (tests/agent/sdk, package-lock.json) with `npm ci`. Idempotent: does nothing when the locked
# version is already there, so it also runs offline once installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/npm-ci.bash"
npm_ci_locked "$(cd "$here/../../tests/agent/sdk" && pwd)" "@modelcontextprotocol/sdk"
