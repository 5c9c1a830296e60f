#!/usr/bin/env bash
# Installs the pinned Claude Code CLI of the chat's end-to-end test (tests/chat/cli,
# package-lock.json, checksummed) with `npm ci`, install scripts off: the test runs the
# platform package's program directly. Idempotent: does nothing when the locked version is
# already there, so it also runs offline once installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/npm-ci.bash"
npm_ci_locked "$(cd "$here/../../tests/chat/cli" && pwd)" "@anthropic-ai/claude-code"
