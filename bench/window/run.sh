#!/usr/bin/env bash
# Window cases for bench/run: start to first painted frame (beside an empty main window), the
# history page with 500 entries, and a search keystroke in the sidebar, all offscreen. The
# driver prints the figures; each round is a fresh process.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" window "$@"

target=kestrova_window_bench

cases() {
    local round
    for ((round = 0; round < rounds; ++round)); do
        QT_QPA_PLATFORM=offscreen "$drivers/kestrova_window_bench"
    done
}
