#!/usr/bin/env bash
# Language cases for bench/run: a minute of speech from the English (flite) and the Spanish
# (espeak-ng) voice, including the resampling to 48 kHz. The driver prints the speed.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" language "$@"

target=kestrova_language_bench

cases() {
    local driver=$drivers/kestrova_language_bench
    single "voices-en" "$driver" voices en
    single "voices-es" "$driver" voices es
    "$driver" voices en && "$driver" voices es
}
