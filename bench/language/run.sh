#!/usr/bin/env bash
# Language cases for bench/run: a minute of speech from the English (flite) and the Spanish
# (espeak-ng) voice, including the resampling to 48 kHz; word error rate and one-core speed
# of recognition on pocketsphinx's LibriVox clips, and the speed of a 10-minute talk through
# the parallel pieces; forced alignment of a flite utterance against the voice's own word times.
# The driver prints the figures.
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" language "$@"

target=kestrova_language_bench

cases() {
    local driver=$drivers/kestrova_language_bench clips=/usr/share/pocketsphinx/test/data/librivox
    single "voices-en" "$driver" voices en
    single "voices-es" "$driver" voices es
    "$driver" voices en && "$driver" voices es

    echo "language clips: $("$driver" wer "$clips")"
    # The five clips joined and looped to ten minutes of speech.
    local inputs=() clip
    while read -r clip; do inputs+=(-i "$clips/$clip.wav"); done <"$clips/fileids"
    "${ff[@]}" "${inputs[@]}" -filter_complex "concat=n=$((${#inputs[@]} / 2)):v=0:a=1" \
        "$work/joined.wav"
    "${ff[@]}" -stream_loop -1 -i "$work/joined.wav" -t 600 "$work/talk.wav"
    echo "language talk: $("$driver" talk "$work/talk.wav")"
    echo "language alignment: $("$driver" align "$work")"
    echo "language alignment, 10 minutes: $("$driver" align "$work" 60)"
}
