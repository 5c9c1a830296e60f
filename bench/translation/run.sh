#!/usr/bin/env bash
# Translation cases for bench/run: a 400-line subtitle text from English into Spanish, through
# the broker (one apertium process) and through apertium alone; the goal is under 2 s. And 400
# spoken Spanish sentences as translated subtitles in three languages (SRT, WebVTT and the
# two-language SRT of each) beside apertium alone on the same lines; the goal is under 5 s.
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
    local spanish=$work/frases.txt
    for ((i = 1; i <= 100; ++i)); do
        echo "Hoy hace buen tiempo y caminamos hasta el parque."
        echo "La frase $i: ella compró un coche rojo la semana pasada."
        echo "¿Quieres venir con nosotros al mercado?"
        echo "Muchas gracias por ver este vídeo."
    done >"$spanish"
    compare "400 sentences es to pt, it, fr" apertium \
        "$drivers/kestrova_translation_bench" --subtitles "$spanish" "$work/out" pt it fr -- \
        sh -c 'for m in es-pt spa-ita es-fr; do apertium -u "$m" "$1" "$2/$m.txt"; done' \
        sh "$spanish" "$work/out"
}
