#!/usr/bin/env bash
# Speech cases for bench/run: what the tools hear, each goal printed beside its figure, on the
# fixed set of bench/speech/speech-set.sh (kept in SPEECH_SET, default:
# <build>/bench/speech/set, and made again only when missing):
#   sentence ends      found and false, on the generated talks
#   filled pauses      recall and precision of the AI editor's filler cuts
#   retake             the generated retake cut by the AI editor
#   WER                on the recorded librivox clips (never used for tuning)
#   real-time factor   a 10-minute talk through the parallel pieces
#   dub starts         bench/speech/dub-starts.sh
[ "${BASH_SOURCE[0]}" != "$0" ] || exec "$(dirname "$0")/../run" speech "$@"

target=kestrova_speech_bench

# shellcheck source=bench/speech/speech-set.sh
source "$root/bench/speech/speech-set.sh"
# shellcheck source=bench/speech/dub-starts.sh
source "$root/bench/speech/dub-starts.sh"

cases() {
    local driver=$drivers/kestrova_speech_bench set=${SPEECH_SET:-$build/bench/speech/set}
    speech_set "$driver" "$set"
    "$driver" score "$set"
    echo "speech WER on the real speech: $("$driver" wer "$set/real/fileids" \
        "$set/real/transcription" "$set/real") (goal ≤ 15 %)"
    echo "speech WER on the held-out cards: $("$driver" wer "$set/real/cards.fileids" \
        "$set/real/cards.transcription" "$set/real")"
    echo "speech real-time factor on the 10-minute talk: $("$driver" talk "$set/talk-10min.wav")"
    dub_starts "$set"
}
