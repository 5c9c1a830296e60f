#!/usr/bin/env bash
# The fixed speech set of the speech benchmark, with known truth, shared by its cases:
#   talk-<n>.wav / talk-<n>.truth   generated talks (flite voices): known words, pauses of
#                                   0.3–1.2 s between sentences, "um"/"uh", one retake
#   real/                           the recorded speech of Debian's pocketsphinx-testdata:
#                                   librivox (the test clips: never used for tuning) and
#                                   cards (held out for tuning)
#   talk-10min.wav                  the librivox clips joined and looped to 10 minutes
# Sourced by bench/speech/run.sh; alone: bench/speech/speech-set.sh <driver> <folder>.

# speech_set <driver> <folder>: makes what is missing in <folder>.
speech_set() {
    local driver=$1 set=$2 data=/usr/share/pocketsphinx/test/data
    local ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
    if [ ! -d "$data/librivox" ]; then
        echo "The real speech set needs the pocketsphinx-testdata package." >&2
        return 1
    fi
    mkdir -p "$set"
    [ -f "$set/talk-1.truth" ] || "$driver" make "$set"
    if [ ! -d "$set/real" ]; then
        mkdir -p "$set/real.part"
        cp "$data/librivox/"*.wav "$data/librivox/fileids" "$data/librivox/transcription" \
            "$data/cards/"*.wav "$set/real.part/"
        sed 's/^/cards-/' "$data/cards/cards.fileids" >"$set/real.part/cards.fileids"
        cp "$data/cards/cards.transcription" "$set/real.part/cards.transcription"
        for clip in "$data/cards/"*.wav; do
            mv "$set/real.part/$(basename "$clip")" "$set/real.part/cards-$(basename "$clip")"
        done
        mv "$set/real.part" "$set/real"
    fi
    if [ ! -f "$set/talk-10min.wav" ]; then
        local inputs=() clip
        while read -r clip; do inputs+=(-i "$data/librivox/$clip.wav"); done <"$data/librivox/fileids"
        "${ff[@]}" "${inputs[@]}" -filter_complex "concat=n=$((${#inputs[@]} / 2)):v=0:a=1" \
            "$set/joined.wav"
        "${ff[@]}" -stream_loop -1 -i "$set/joined.wav" -t 600 "$set/talk-10min.part.wav"
        rm "$set/joined.wav"
        mv "$set/talk-10min.part.wav" "$set/talk-10min.wav"
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    [ $# -eq 2 ] || { echo "usage: $0 <kestrova_speech_bench> <folder>" >&2; exit 2; }
    speech_set "$@"
fi
