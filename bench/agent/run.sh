#!/usr/bin/env bash
# Agent server benchmark: cold start of `kestrova --mcp` to its initialize reply, the
# tools/list reply time and idle memory, each beside a minimal stdio echo server as a floor.
#   bench/agent/run.sh [build folder] [runs]     (default: build, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
cmake --build "$build" --target kestrova kestrova_agent_bench kestrova_echo_server >/dev/null
export QT_QPA_PLATFORM=offscreen
"$build/bench/agent/kestrova_agent_bench" "$build/kestrova" "$build/bench/agent/kestrova_echo_server" \
    "${2:-10}"
