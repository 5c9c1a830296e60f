#!/usr/bin/env bash
# Runs the chat's end-to-end test: the real Claude Code CLI (pinned in package-lock.json)
# against the stand-in model service of service.mjs, with the given kestrova program as its
# agent server. Skips (status 77) only when node is missing; installs the CLI when it is not
# there yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null 2>&1; then
    echo "skipped: node is not installed (scripts/install-deps installs it)"
    exit 77
fi
source "$here/../../../scripts/lib/npm-ci.bash"
npm_ci_locked "$here" "@anthropic-ai/claude-code"
case "$(uname -m)" in
x86_64) platform=linux-x64 ;;
aarch64) platform=linux-arm64 ;;
*) echo "skipped: no Claude Code build for $(uname -m)"; exit 77 ;;
esac
export KESTROVA_CHAT_CLI="$here/node_modules/@anthropic-ai/claude-code-$platform/claude"
export KESTROVA_CHAT_SERVICE="$here/service.mjs"
export KESTROVA_PROGRAM="$1"
exec "$2"
