#!/usr/bin/env bash
# Window cases for bench/run, all offscreen, each round a fresh process: start to first painted
# frame (beside an empty main window), the history page with 500 entries, a search keystroke
# in the sidebar, and the cases of every other driver here (kestrova_window_*_bench). The
# drivers print the figures.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" window "$@"

target=kestrova_window_benches

cases() {
    local round driver
    for driver in "$drivers"/kestrova_window_bench "$drivers"/kestrova_window_*_bench; do
        [ -x "$driver" ] || continue
        for ((round = 0; round < rounds; ++round)); do
            QT_QPA_PLATFORM=offscreen "$driver"
        done
    done
}
