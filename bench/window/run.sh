#!/usr/bin/env bash
# Window cases for bench/run, all offscreen, each round a fresh process: start to first painted
# frame (beside an empty main window), the history page with 500 entries, a search keystroke
# in the sidebar, and the cases of every other driver here (kestrova_window_*_bench). The
# drivers print the figures. "session" (kestrova_window_session_bench) runs once: each AI page's
# real job one after another, with the window's resident memory after each job and page.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" window "$@"

target=kestrova_window_benches

cases() {
    local round driver
    for driver in "$drivers"/kestrova_window_bench "$drivers"/kestrova_window_*_bench; do
        [ -x "$driver" ] || continue
        if [ "$(basename "$driver")" = kestrova_window_session_bench ]; then
            QT_QPA_PLATFORM=offscreen "$driver" # minutes long; its figures are not timings
            continue
        fi
        for ((round = 0; round < rounds; ++round)); do
            QT_QPA_PLATFORM=offscreen "$driver"
        done
    done
}
