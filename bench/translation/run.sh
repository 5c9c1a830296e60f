#!/usr/bin/env bash
# Translation case for bench/run: a 400-line subtitle text from English into Spanish, through
# the broker (one apertium process) and through apertium alone. The goal is under 2 s.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" translation "$@"

target=kestrova_translation_bench

cases() {
    local input=$work/lines.txt
    for ((i = 1; i <= 100; ++i)); do
        echo "The weather is nice today and we walk to the park."
        echo "Line $i: she bought a red car last week."
        echo "Do you want to come with us to the market?"
        echo "Thank you very much for watching this video."
    done >"$input"
    compare "400 lines en-es" apertium "$drivers/kestrova_translation_bench" "$input" -- \
        sh -c 'apertium -u eng-spa "$1" "$2"' sh "$input" "$work/out/apertium.txt"
}
