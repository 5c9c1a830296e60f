#!/usr/bin/env bash
# Agent server cases for bench/run: cold start of `kestrova --mcp` to its initialize reply,
# the tools/list reply time and idle memory, each beside a minimal stdio echo server as a
# floor. RUNS (default 15) starts of each; the times are their medians.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" agent "$@"

target=kestrova_agent_bench

cases() {
    cmake --build "$build" -j "$jobs" --target kestrova kestrova_echo_server >/dev/null
    QT_QPA_PLATFORM=offscreen "$drivers/kestrova_agent_bench" "$build/kestrova" \
        "$drivers/kestrova_echo_server" "${RUNS:-15}"
}
